// Order matters: the queries use the debug macros, types and data placed above them.
$?debug$
$debug_defs$

$/debug$
$private_types$

$private_data$

$private_queries$

$public_impl$
