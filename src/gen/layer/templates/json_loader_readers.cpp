
    // Warning functions: true when the profile and device values disagree;
    // the message is logged only when warnings are enabled.
    static bool WarnIfNotEqualFloat(const ProfileLayerSettings *settings, bool enable_warnings, const char *device_name,
                                    const char *cap_name, const float new_value, const float old_value,
                                    const bool not_modifiable) {
        if (std::abs(new_value - old_value) <= 0.0001f) return false;
        if (enable_warnings) {
            if (not_modifiable)
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' is not modifiable but the profile value (%3.2f) is different from the device (%s) "
                           "value (%3.2f)\n",
                           cap_name, static_cast<double>(new_value), device_name, static_cast<double>(old_value));
            else
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' profile value (%3.2f) is different from the device (%s) supported value (%3.2f)\n",
                           cap_name, static_cast<double>(new_value), device_name, static_cast<double>(old_value));
        }
        return true;
    }

    static bool WarnIfNotEqualBool(const ProfileLayerSettings *settings, bool enable_warnings, const char *device_name,
                                   const char *cap_name, const bool new_value, const bool old_value,
                                   const bool not_modifiable) {
        if (new_value == old_value) return false;
        if (enable_warnings) {
            if (not_modifiable)
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' is not modifiable but the profile value (%s) is different from the device (%s) value "
                           "(%s)\n",
                           cap_name, new_value ? "true" : "false", device_name, old_value ? "true" : "false");
            else if (new_value)
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' profile value is enabled in the profile, but the device (%s) does not support it\n",
                           cap_name, device_name);
        }
        return true;
    }

    template <typename T>
    static bool WarnIfNotEqualInteger(const ProfileLayerSettings *settings, bool enable_warnings,
                                      const char *device_name, const char *cap_name, const T new_value,
                                      const T old_value, const bool not_modifiable) {
        if (new_value == old_value) return false;
        if (enable_warnings) {
            const std::string p = std::to_string(new_value), d = std::to_string(old_value);
            if (not_modifiable)
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' is not modifiable but the profile value (%s) is different from the device (%s) value "
                           "(%s)\n",
                           cap_name, p.c_str(), device_name, d.c_str());
            else
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' profile value (%s) is different from the device (%s) value (%s)\n", cap_name,
                           p.c_str(), device_name, d.c_str());
        }
        return true;
    }
    static bool WarnIfNotEqualEnum(const ProfileLayerSettings *s, bool w, const char *d, const char *c, uint64_t n,
                                   uint64_t o, bool nm) {
        return WarnIfNotEqualInteger<uint64_t>(s, w, d, c, n, o, nm);
    }
    static bool WarnIfNotEqual32u(const ProfileLayerSettings *s, bool w, const char *d, const char *c, uint64_t n,
                                  uint64_t o, bool nm) {
        return WarnIfNotEqualInteger<uint64_t>(s, w, d, c, n, o, nm);
    }
    static bool WarnIfNotEqual64u(const ProfileLayerSettings *s, bool w, const char *d, const char *c, uint64_t n,
                                  uint64_t o, bool nm) {
        return WarnIfNotEqualInteger<uint64_t>(s, w, d, c, n, o, nm);
    }
    static bool WarnIfNotEqual64u(const ProfileLayerSettings *s, bool w, const char *d, const char *c, int64_t n,
                                  int64_t o, bool nm) {
        return WarnIfNotEqualInteger<int64_t>(s, w, d, c, n, o, nm);
    }
    static bool WarnIfNotEquali64(const ProfileLayerSettings *s, bool w, const char *d, const char *c, int64_t n,
                                  int64_t o, bool nm) {
        return WarnIfNotEqualInteger<int64_t>(s, w, d, c, n, o, nm);
    }
    static bool WarnIfNotEqualSizet(const ProfileLayerSettings *s, bool w, const char *d, const char *c, size_t n,
                                    size_t o, bool nm) {
        return WarnIfNotEqualInteger<size_t>(s, w, d, c, n, o, nm);
    }

    static bool WarnIfMissingBit(const ProfileLayerSettings *settings, bool enable_warnings, const char *device_name,
                                 const char *cap_name, const uint64_t new_value, const uint64_t old_value,
                                 const bool not_modifiable) {
        if ((old_value | new_value) == old_value) return false;
        if (enable_warnings) {
            if (not_modifiable)
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' is not modifiable but the profile value (%" PRIu64
                           ") is different from the device (%s) value (%" PRIu64 ")\n",
                           cap_name, new_value, device_name, old_value);
            else
                LogMessage(settings, DEBUG_REPORT_WARNING_BIT,
                           "'%s' profile value (%" PRIu64 ") has bits set that the device (%s) value (%" PRIu64
                           ") does not\n",
                           cap_name, new_value, device_name, old_value);
        }
        return true;
    }

    template <typename T>
    static bool WarnIfOrder(const ProfileLayerSettings *settings, bool enable_warnings, const char *device_name,
                            const char *cap_name, const T new_value, const T old_value, bool greater) {
        if (greater ? !(new_value > old_value) : !(new_value < old_value)) return false;
        if (enable_warnings) {
            const std::string p = std::to_string(new_value), d = std::to_string(old_value);
            LogMessage(settings, DEBUG_REPORT_WARNING_BIT, "'%s' profile value (%s) is %s than device (%s) value (%s)\n",
                       cap_name, p.c_str(), greater ? "greater" : "lesser", device_name, d.c_str());
        }
        return true;
    }
    static bool WarnIfGreater(const ProfileLayerSettings *s, bool w, const char *d, const char *c, uint64_t n,
                              uint64_t o, bool) {
        return WarnIfOrder<uint64_t>(s, w, d, c, n, o, true);
    }
    static bool WarnIfGreater(const ProfileLayerSettings *s, bool w, const char *d, const char *c, int64_t n,
                              int64_t o, bool) {
        return WarnIfOrder<int64_t>(s, w, d, c, n, o, true);
    }
    static bool WarnIfGreaterSizet(const ProfileLayerSettings *s, bool w, const char *d, const char *c, size_t n,
                                   size_t o, bool) {
        return WarnIfOrder<size_t>(s, w, d, c, n, o, true);
    }
    static bool WarnIfGreaterFloat(const ProfileLayerSettings *s, bool w, const char *d, const char *c, float n,
                                   float o, bool) {
        if (!(n > o)) return false;
        if (w)
            LogMessage(s, DEBUG_REPORT_WARNING_BIT,
                       "'%s' profile value (%3.2f) is greater than device (%s) value (%3.2f)\n", c,
                       static_cast<double>(n), d, static_cast<double>(o));
        return true;
    }
    static bool WarnIfLesser(const ProfileLayerSettings *s, bool w, const char *d, const char *c, uint64_t n,
                             uint64_t o, bool) {
        return WarnIfOrder<uint64_t>(s, w, d, c, n, o, false);
    }
    static bool WarnIfLesser(const ProfileLayerSettings *s, bool w, const char *d, const char *c, int64_t n,
                             int64_t o, bool) {
        return WarnIfOrder<int64_t>(s, w, d, c, n, o, false);
    }
    static bool WarnIfLesserSizet(const ProfileLayerSettings *s, bool w, const char *d, const char *c, size_t n,
                                  size_t o, bool) {
        return WarnIfOrder<size_t>(s, w, d, c, n, o, false);
    }
    static bool WarnIfLesserFloat(const ProfileLayerSettings *s, bool w, const char *d, const char *c, float n,
                                  float o, bool) {
        if (!(n < o)) return false;
        if (w)
            LogMessage(s, DEBUG_REPORT_WARNING_BIT,
                       "'%s' profile value (%3.2f) is lesser than device (%s) value (%3.2f)\n", c,
                       static_cast<double>(n), d, static_cast<double>(o));
        return true;
    }

    typedef bool (*WarnFloat)(const ProfileLayerSettings *, bool, const char *, const char *, float, float, bool);
    typedef bool (*WarnBool)(const ProfileLayerSettings *, bool, const char *, const char *, bool, bool, bool);
    typedef bool (*WarnU64)(const ProfileLayerSettings *, bool, const char *, const char *, uint64_t, uint64_t, bool);
    typedef bool (*WarnI64)(const ProfileLayerSettings *, bool, const char *, const char *, int64_t, int64_t, bool);
    typedef bool (*WarnSizet)(const ProfileLayerSettings *, bool, const char *, const char *, size_t, size_t, bool);

    // Value readers. The profile is a file the user chose: every JSON type is
    // checked before access, and a value of the wrong form is skipped with a
    // warning instead of being read.
    // A value of the profile that cannot be read: one warning, and the profile
    // read counts as failed (which matters with fail-on-error).
    PROFILES_PRINTF(2, 3) void ProfileProblem(const char *message, ...) {
        va_list args;
        va_start(args, message);
        const std::string text = vformat(message, args);
        va_end(args);
        read_problems_ = true;
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "%s", text.c_str());
    }
    void WarnWrongType(const char *name, const char *expected) {
        ProfileProblem(
                   "'%s' must be %s in the profile, the value is ignored.\n", name, expected);
    }
    void Written(const void *address) {
        if (pdd_ != nullptr) pdd_->written_members_.insert(address);
    }

    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  float *dest, bool not_modifiable, bool enable_warnings, WarnFloat warn_func = nullptr) {
        if (member != name) return true;
        if (not_modifiable && warn_func == nullptr) return true;
        const Json::Value &value = parent[name];
        if (!value.isNumeric()) {
            WarnWrongType(name, "a number");
            return true;
        }
        const double d = value.asDouble();
        if (!(d >= -3.4e38 && d <= 3.4e38)) {
            WarnWrongType(name, "a 32-bit floating-point number");
            return true;
        }
        const float new_value = static_cast<float>(d);
        bool valid = true;
        if (warn_func && warn_func(&layer_settings, enable_warnings, device_name, name, new_value, *dest, not_modifiable))
            valid = false;
        if (!not_modifiable) {
            *dest = new_value;
            Written(dest);
        }
        return valid;
    }

    template <typename T>
    bool GetSignedValue(const char *device_name, const Json::Value &parent, const std::string &member,
                        const char *name, T *dest, bool not_modifiable, bool enable_warnings, WarnI64 warn_func) {
        if (member != name) return true;
        if (not_modifiable && warn_func == nullptr) return true;
        const Json::Value &value = parent[name];
        const bool fits = sizeof(T) == 4 ? value.isInt() : value.isInt64();
        if (!fits) {
            WarnWrongType(name, sizeof(T) == 4 ? "a 32-bit integer" : "a 64-bit integer");
            return true;
        }
        const T new_value = static_cast<T>(value.asInt64());
        bool valid = true;
        if (warn_func && warn_func(&layer_settings, enable_warnings, device_name, name, new_value, *dest, not_modifiable))
            valid = false;
        if (!not_modifiable) {
            *dest = new_value;
            Written(dest);
        }
        return valid;
    }
    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  int32_t *dest, bool not_modifiable, bool enable_warnings, WarnI64 warn_func = nullptr) {
        return GetSignedValue(device_name, parent, member, name, dest, not_modifiable, enable_warnings, warn_func);
    }
    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  int64_t *dest, bool not_modifiable, bool enable_warnings, WarnI64 warn_func = nullptr) {
        return GetSignedValue(device_name, parent, member, name, dest, not_modifiable, enable_warnings, warn_func);
    }

    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  uint64_t *dest, bool not_modifiable, bool enable_warnings, WarnU64 warn_func = nullptr) {
        if (member != name) return true;
        if (not_modifiable && warn_func == nullptr) return true;
        const Json::Value &value = parent[name];
        if (!value.isUInt64()) {
            WarnWrongType(name, "an unsigned 64-bit integer");
            return true;
        }
        const uint64_t new_value = value.asUInt64();
        bool valid = true;
        if (warn_func && warn_func(&layer_settings, enable_warnings, device_name, name, new_value, *dest, not_modifiable))
            valid = false;
        if (!not_modifiable) {
            *dest = new_value;
            Written(dest);
        }
        return valid;
    }

    // An unsigned 32-bit member: a number, or an array of flag names ORed.
    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  uint32_t *dest, bool not_modifiable, bool enable_warnings, WarnU64 warn_func = nullptr) {
        if (member != name) return true;
        if (not_modifiable && warn_func == nullptr) return true;
        const Json::Value &value = parent[name];
        uint32_t new_value = 0;
        if (value.isArray()) {
            uint64_t flags = 0;
            if (!ReadFlagNames(name, value, &flags)) return true;
            if (flags > 0xFFFFFFFFull) {
                WarnWrongType(name, "a list of 32-bit flag names");
                return true;
            }
            if (!not_modifiable) {
                *dest = static_cast<uint32_t>(flags);
                Written(dest);
            }
            return true;
        } else if (value.isUInt()) {
            new_value = value.asUInt();
        } else {
            WarnWrongType(name, "an unsigned 32-bit integer");
            return true;
        }
        bool valid = true;
        if (warn_func && warn_func(&layer_settings, enable_warnings, device_name, name, new_value, *dest, not_modifiable))
            valid = false;
        if (!not_modifiable) {
            *dest = new_value;
            Written(dest);
        }
        return valid;
    }

    // A VkBool32 member: a boolean, or the number 0 or 1.
    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  VkBool32 *dest, bool not_modifiable, bool enable_warnings, WarnBool warn_func) {
        if (member != name) return true;
        if (not_modifiable && warn_func == nullptr) return true;
        const Json::Value &value = parent[name];
        bool new_value = false;
        if (value.isBool()) {
            new_value = value.asBool();
        } else if (value.isUInt() && value.asUInt() <= 1) {
            new_value = value.asUInt() == 1;
        } else {
            WarnWrongType(name, "a boolean");
            return true;
        }
        bool valid = true;
        if (warn_func &&
            warn_func(&layer_settings, enable_warnings, device_name, name, new_value, *dest == VK_TRUE, not_modifiable))
            valid = false;
        if (!not_modifiable) {
            *dest = new_value ? VK_TRUE : VK_FALSE;
            Written(dest);
        }
        return valid;
    }

    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  uint8_t *dest, bool not_modifiable, bool enable_warnings, WarnU64 warn_func = nullptr) {
        if (member != name) return true;
        const Json::Value &value = parent[name];
        uint8_t new_value = 0;
        if (value.isBool()) {
            new_value = value.asBool() ? 1 : 0;
        } else if (value.isUInt() && value.asUInt() <= 0xFF) {
            new_value = static_cast<uint8_t>(value.asUInt());
        } else {
            WarnWrongType(name, "an unsigned 8-bit integer");
            return true;
        }
        bool valid = true;
        if (warn_func && warn_func(&layer_settings, enable_warnings, device_name, name, new_value, *dest, not_modifiable))
            valid = false;
        *dest = new_value;
        Written(dest);
        return valid;
    }

    template <typename E>
    bool GetExtent(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                   E *dest, bool not_modifiable, bool enable_warnings, WarnU64 warn_func, bool depth) {
        if (member != name) return true;
        const Json::Value &value = parent[name];
        if (!value.isObject()) {
            WarnWrongType(name, "an object");
            return true;
        }
        bool valid = true;
        for (const auto &prop : value.getMemberNames()) {
            valid &= GetValue(device_name, value, prop, "width", &dest->width, not_modifiable, enable_warnings, warn_func);
            valid &= GetValue(device_name, value, prop, "height", &dest->height, not_modifiable, enable_warnings, warn_func);
            if (depth) valid &= GetDepth(device_name, value, prop, dest, not_modifiable, enable_warnings, warn_func);
        }
        // A transfer moves the extent whole.
        if (!not_modifiable) Written(dest);
        return valid;
    }
    bool GetDepth(const char *, const Json::Value &, const std::string &, VkExtent2D *, bool, bool, WarnU64) {
        return true;
    }
    bool GetDepth(const char *device_name, const Json::Value &value, const std::string &prop, VkExtent3D *dest,
                  bool not_modifiable, bool enable_warnings, WarnU64 warn_func) {
        return GetValue(device_name, value, prop, "depth", &dest->depth, not_modifiable, enable_warnings, warn_func);
    }
    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  VkExtent2D *dest, bool not_modifiable, bool enable_warnings, WarnU64 warn_func = nullptr) {
        return GetExtent(device_name, parent, member, name, dest, not_modifiable, enable_warnings, warn_func, false);
    }
    bool GetValue(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                  VkExtent3D *dest, bool not_modifiable, bool enable_warnings, WarnU64 warn_func = nullptr) {
        return GetExtent(device_name, parent, member, name, dest, not_modifiable, enable_warnings, warn_func, true);
    }

    bool GetValueSizet(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                       size_t *dest, bool not_modifiable, bool enable_warnings, WarnSizet warn_func = nullptr) {
        if (member != name) return true;
        if (not_modifiable && warn_func == nullptr) return true;
        const Json::Value &value = parent[name];
        if (!value.isUInt64()) {
            WarnWrongType(name, "an unsigned integer");
            return true;
        }
        const size_t new_value = static_cast<size_t>(value.asUInt64());
        bool valid = true;
        if (warn_func && warn_func(&layer_settings, enable_warnings, device_name, name, new_value, *dest, not_modifiable))
            valid = false;
        if (!not_modifiable) {
            *dest = new_value;
            Written(dest);
        }
        return valid;
    }

    // Flag names ORed; an unknown name is skipped with a warning. False when
    // the value is not a list of names.
    bool ReadFlagNames(const char *name, const Json::Value &value, uint64_t *flags) {
        if (!value.isArray()) {
            WarnWrongType(name, "a list of flag names");
            return false;
        }
        for (Json::ArrayIndex i = 0, n = value.size(); i < n; ++i) {
            const Json::Value &item = value[i];
            if (!item.isString()) {
                WarnWrongType(name, "a list of flag names");
                continue;
            }
            bool found = false;
            const uint64_t bit = VkStringToUint64(item.asString(), &found);
            if (!found) {
                ProfileProblem("'%s' has an unknown value name, skipped: %s\n",
                           name, item.asString().c_str());
                continue;
            }
            *flags |= bit;
        }
        return true;
    }

    template <typename T>
    bool GetValueFlag(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                      T *dest, bool not_modifiable, bool enable_warnings) {
        if (member != name) return true;
        if (not_modifiable) return true;
        uint64_t flags = 0;
        if (!ReadFlagNames(name, parent[name], &flags)) return true;
        const T new_value = static_cast<T>(flags);
        bool valid = !WarnIfMissingBit(&layer_settings, enable_warnings, device_name, name, static_cast<uint64_t>(new_value),
                                       static_cast<uint64_t>(*dest), not_modifiable);
        *dest = new_value;
        Written(dest);
        return valid;
    }

    template <typename T>
    bool GetValueEnum(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                      T *dest, bool not_modifiable, bool enable_warnings, WarnU64 warn_func) {
        if (member != name) return true;
        const Json::Value &value = parent[name];
        uint64_t new_value = 0;
        if (value.isString()) {
            bool found = false;
            new_value = VkStringToUint64(value.asString(), &found);
            if (!found) {
                ProfileProblem("'%s' has an unknown value name, skipped: %s\n",
                           name, value.asString().c_str());
                return true;
            }
        } else if (value.isUInt64()) {
            new_value = value.asUInt64();
        } else {
            WarnWrongType(name, "a value name");
            return true;
        }
        bool valid = true;
        if (warn_func == nullptr) warn_func = WarnIfNotEqualEnum;
        if (warn_func(&layer_settings, enable_warnings, device_name, name, new_value, static_cast<uint64_t>(*dest),
                      not_modifiable))
            valid = false;
        if (!not_modifiable) {
            *dest = static_cast<T>(new_value);
            Written(dest);
        }
        return valid;
    }

    // Arrays: the number of elements read, or -1 when the member does not
    // match or the value has the wrong form. At most the destination's size
    // is written.
    template <typename T, std::size_t N>
    int GetArray(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                 T (&dest)[N], bool not_modifiable) {
        (void)device_name;
        if (member != name) return -1;
        const Json::Value &value = parent[name];
        if (!value.isArray()) {
            WarnWrongType(name, "an array");
            return -1;
        }
        const Json::ArrayIndex count = value.size();
        if (count > N)
            ProfileProblem(
                       "'%s' has %u elements, more than the %u it can hold; the rest is ignored.\n", name,
                       static_cast<unsigned>(count), static_cast<unsigned>(N));
        int read = 0;
        for (Json::ArrayIndex i = 0; i < count && i < N; ++i) {
            T element{};
            if (!ReadElement(name, value[i], &element)) return -1;
            if (!not_modifiable) dest[i] = element;
            ++read;
        }
        if (!not_modifiable) Written(&dest);
        return read;
    }
    template <std::size_t N>
    int GetArray(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                 char (&dest)[N], bool not_modifiable) {
        (void)device_name;
        if (member != name) return -1;
        const Json::Value &value = parent[name];
        if (!value.isString()) {
            WarnWrongType(name, "a string");
            return -1;
        }
        const std::string text = value.asString();
        if (text.size() > N - 1)
            ProfileProblem(
                       "'%s' is longer than the %u characters it can hold; it is cut.\n", name,
                       static_cast<unsigned>(N - 1));
        const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
        if (!not_modifiable) {
            std::memcpy(dest, text.data(), n);
            dest[n] = '\0';
            Written(&dest);
        }
        return static_cast<int>(n);
    }
    // Image layouts behind a pointer with their count: at most `capacity`.
    int GetArray(const char *device_name, const Json::Value &parent, const std::string &member, const char *name,
                 VkImageLayout *dest, uint32_t *count, uint32_t capacity, bool not_modifiable) {
        (void)device_name;
        if (member != name) return -1;
        const Json::Value &value = parent[name];
        if (!value.isArray()) {
            WarnWrongType(name, "an array");
            return -1;
        }
        if (dest == nullptr) return -1;
        if (value.size() > capacity)
            ProfileProblem(
                       "'%s' has %u elements, more than the %u it can hold; the rest is ignored.\n", name,
                       static_cast<unsigned>(value.size()), static_cast<unsigned>(capacity));
        uint32_t n = 0;
        for (Json::ArrayIndex i = 0; i < value.size() && n < capacity; ++i) {
            if (!value[i].isString()) {
                WarnWrongType(name, "a list of image layout names");
                continue;
            }
            const VkImageLayout layout = StringToImageLayout(value[i].asString());
            if (layout == VK_IMAGE_LAYOUT_UNDEFINED && value[i].asString() != "VK_IMAGE_LAYOUT_UNDEFINED") {
                ProfileProblem("'%s' has an unknown value name, skipped: %s\n",
                           name, value[i].asString().c_str());
                continue;
            }
            if (!not_modifiable) dest[n] = layout;
            ++n;
        }
        if (!not_modifiable) {
            *count = n;
            Written(count);
        }
        return static_cast<int>(n);
    }

    bool ReadElement(const char *name, const Json::Value &value, uint8_t *out) {
        if (!value.isUInt() || value.asUInt() > 0xFF) {
            WarnWrongType(name, "a list of unsigned 8-bit integers");
            return false;
        }
        *out = static_cast<uint8_t>(value.asUInt());
        return true;
    }
    bool ReadElement(const char *name, const Json::Value &value, uint32_t *out) {
        if (!value.isUInt()) {
            WarnWrongType(name, "a list of unsigned 32-bit integers");
            return false;
        }
        *out = value.asUInt();
        return true;
    }
    bool ReadElement(const char *name, const Json::Value &value, uint64_t *out) {
        if (!value.isUInt64()) {
            WarnWrongType(name, "a list of unsigned 64-bit integers");
            return false;
        }
        *out = value.asUInt64();
        return true;
    }
    bool ReadElement(const char *name, const Json::Value &value, int32_t *out) {
        if (!value.isInt()) {
            WarnWrongType(name, "a list of 32-bit integers");
            return false;
        }
        *out = value.asInt();
        return true;
    }
    bool ReadElement(const char *name, const Json::Value &value, float *out) {
        if (!value.isNumeric() || !(value.asDouble() >= -3.4e38 && value.asDouble() <= 3.4e38)) {
            WarnWrongType(name, "a list of numbers");
            return false;
        }
        *out = static_cast<float>(value.asDouble());
        return true;
    }

  private:
    // Parsed profile files by path: path order decides which file a profile
    // name is taken from.
    std::map<std::string, Json::Value> profiles_file_roots_{};
    // Set by ProfileProblem while a profile is read.
    bool read_problems_ = false;
    uint32_t profile_api_version_ = 0;
    std::vector<std::string> excluded_extensions_{};
    std::vector<std::string> excluded_formats_{};

    typedef std::unordered_map<VkInstance, std::unique_ptr<JsonLoader>> Map;
    static Map &map() {
        static Map json_loader_map;
        return json_loader_map;
    }
};

