// Emits one constant descriptor, initialized by position with info, capability and format.
static const VpVideoProfileStructChainerDesc chainerDesc = {
    $info$,
    $capability$,
    $format$
};
