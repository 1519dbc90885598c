// Initialization is positional: the order must match the members of VpStructChainerDesc.
static const VpStructChainerDesc chainerDesc = {
    $feature$,
    $property$,
    $queue_family$,
    $format$
};
