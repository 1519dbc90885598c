// Links a zero-initialized structure in at the front of pVideoProfileInfo's chain.
$type$ $var${};
$var$.sType = $stype$;
$var$.pNext = pVideoProfileInfo->pNext;
pVideoProfileInfo->pNext = &$var$;
