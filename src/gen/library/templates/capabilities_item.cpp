{ vpCountOf(blocks::$ns$::variants), blocks::$ns$::variants },
