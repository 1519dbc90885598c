{ { $name$ }, $info_types$, $ns$::infoDesc, $capability_types$, $ns$::capabilityDesc, $format_types$, $format_desc$, $ns$::chainerDesc },
