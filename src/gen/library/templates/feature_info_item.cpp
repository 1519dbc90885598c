{ $stype$, sizeof($name$) },
