case $stype$: {
    $cast$
    $body$
} break;
