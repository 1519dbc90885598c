// Declares one chained structure as a member of ExtStructs.
$type$ $var$;
