// Declarations come before the implementation, so including this one header supplies both.
$license$

$hpp_begin$

$std_includes$

$defs$

$public_decls$

$implementation$
