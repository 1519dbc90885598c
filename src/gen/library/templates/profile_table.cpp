// A last empty entry keeps the table valid when no profile is compiled in.
static const VpProfileDesc profiles[] = {
$entries$
    VpProfileDesc{}
};
static const uint32_t profileCount = static_cast<uint32_t>(std::size(profiles)) - 1;

