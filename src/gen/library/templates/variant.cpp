{
    // Order matters: the values initialize an aggregate by position, without member names.
    $block$,
    $instance$,
    $device$,
    $feature_types$, $feature_desc$,
    $property_types$, $property_desc$,
    $queue_family_types$, $queue_family_desc$,
    $format_types$, $format_desc$,
    $chainers$,
    $video$
},
