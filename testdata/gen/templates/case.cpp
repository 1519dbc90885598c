// Casts p through void pointer, then runs this struct's statements.
case $stype$: {
    $struct$* s = static_cast<$struct$*>(static_cast<void*>(p));
    $statements$
} break;
