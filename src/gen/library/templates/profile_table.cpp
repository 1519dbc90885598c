// A last empty entry keeps the table valid when no profile is compiled in.
static const VpProfileDesc profiles[] = {
$entries$
    VpProfileDesc{}
};
static const uint32_t profileCount = vpCountOf(profiles) - 1;

