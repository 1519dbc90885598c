// Replaces whatever the target held before.
$target$ = $value$;
