// Includes the header first, because the implementation relies on its declarations.
$license$

$std_includes$

#include $include$

$implementation$
