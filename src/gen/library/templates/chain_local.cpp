// Value-initializes a structure, so members other than sType and pNext stay zero, then links it to
// the next one.
$type$ $var${};
$var$.sType = $stype$;
$var$.pNext = $next$;
