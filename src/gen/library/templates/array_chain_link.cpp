// Types one structure of element i and links it onward.
ext[i].$var$.sType = $stype$;
ext[i].$var$.pNext = $next$;
