// Casts the generic pointer through void to the type this sType stands for; the braces let each
// case declare its own s.
case $stype$: {
    $type$* s = static_cast<$type$*>(static_cast<void*>(p));
    $body$
} break;
