// Once ret is false it stays false and later predicates are skipped here; the debug check
// evaluates the predicate again, so later mismatches are still reported.
ret = ret && ($predicate$);
$?debug$
VP_DEBUG_COND_MSG(!($predicate$), $message$);
$/debug$
