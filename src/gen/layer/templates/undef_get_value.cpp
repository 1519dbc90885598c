#undef GET_VALUE
#undef GET_ARRAY

