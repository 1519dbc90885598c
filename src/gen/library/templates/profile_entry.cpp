/*
 * Emits one profile table row, present when the profile's macro is defined.
 */
#ifdef $P$
    VpProfileDesc{
        VpProfileProperties{ $UP$_NAME, $UP$_SPEC_VERSION },
        $UP$_MIN_API_VERSION,
        $merged$,
        $required$,
        $capabilities$,
        $fallbacks$,
    },
#endif
