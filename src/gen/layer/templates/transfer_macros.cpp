// Moves a member between a split structure and its core bundle: from the
// bundle when the profile wrote the bundle, else from the split structure;
// only members the profile set are moved, so a structure that the device
// did not fill never overwrites the other's values.
#define TRANSFER_VALUE(name)                                                     \
    do {                                                                         \
        if (promoted_written) {                                                  \
            if (written.count(&dest->name)) {                                    \
                std::memcpy(&src->name, &dest->name, sizeof(dest->name));        \
            }                                                                    \
        } else if (written.count(&src->name)) {                                  \
            std::memcpy(&dest->name, &src->name, sizeof(dest->name));            \
        }                                                                        \
    } while (0)
#define TRANSFER_VALUE_ARRAY(name) TRANSFER_VALUE(name)

