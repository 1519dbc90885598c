/* The declarations must sit between the begin and end parts, which open and close the include
   guard and extern "C". */
$license$

$h_begin$

$defs$

$public_decls$

$h_end$
