{
    // Empties the chain so that nothing linked for an earlier codec remains.
    pVideoProfileInfo->pNext = nullptr;
    pVideoProfileInfo->videoCodecOperation = $operation$;
    $structs$
    $combinations$
}
