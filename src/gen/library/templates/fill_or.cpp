// Keeps bits already set: 0x1 combined with 0x2 gives 0x3.
$target$ |= $value$;
