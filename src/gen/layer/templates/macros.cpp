// The readers of one structure member: `member` is the JSON member being
// read, `name` the structure member it is compared with; a disagreement that
// the warning function reports clears the reader's `valid`.
#define GET_VALUE(member, name, not_modifiable, requested_profile)                                        \
    do {                                                                                                  \
        if (!GetValue(device_name, parent, member, #name, &dest->name, not_modifiable, requested_profile)) \
            valid = false;                                                                                \
    } while (0)
// Passes `dest->name` without taking its address, because an array member already decays to a
// pointer. The result of GetArray is not looked at, so this reader leaves `valid` alone, and it
// takes no `requested_profile`.
#define GET_ARRAY(member, name, not_modifiable)                                     \
    do {                                                                            \
        GetArray(device_name, parent, member, #name, dest->name, not_modifiable);   \
    } while (0)
// Same as GET_VALUE, with the comparison rule chosen by the caller through `warn_func`. Like the
// other readers it expects `device_name`, `parent`, `dest` and `valid` in the calling scope, and
// `#name` turns the member into the text passed along with it.
#define GET_VALUE_WARN(member, name, not_modifiable, requested_profile, warn_func)                          \
    do {                                                                                                    \
        if (!GetValue(device_name, parent, member, #name, &dest->name, not_modifiable, requested_profile,   \
                      warn_func))                                                                           \
            valid = false;                                                                                  \
    } while (0)
// For `size_t` members: the address passed on is a `size_t *`, which a reader of 32-bit values
// could not fill where the two widths differ.
#define GET_VALUE_SIZE_T_WARN(member, name, not_modifiable, requested_profile, warn_func)                      \
    do {                                                                                                       \
        if (!GetValueSizet(device_name, parent, member, #name, &dest->name, not_modifiable, requested_profile, \
                           warn_func))                                                                         \
            valid = false;                                                                                     \
    } while (0)
// For flag members. Despite the suffix it takes no `warn_func`, so the comparison is left to
// GetValueFlag.
#define GET_VALUE_FLAG_WARN(member, name, not_modifiable, requested_profile)                                    \
    do {                                                                                                        \
        if (!GetValueFlag(device_name, parent, member, #name, &dest->name, not_modifiable, requested_profile)) \
            valid = false;                                                                                      \
    } while (0)
// For enum members. The `do { } while (0)` body makes the macro one statement, so it can stand
// under an `if` without braces and needs its closing semicolon.
#define GET_VALUE_ENUM_WARN(member, name, not_modifiable, requested_profile, warn_func)                       \
    do {                                                                                                      \
        if (!GetValueEnum(device_name, parent, member, #name, &dest->name, not_modifiable, requested_profile, \
                          warn_func))                                                                         \
            valid = false;                                                                                    \
    } while (0)

