// Profile loading: the files named by the settings are parsed when the
// instance is created; the requested profile (and the profiles it requires)
// are read into a device's data at its first enumeration. Profile files are
// chosen by the user: every JSON value is type-checked before it is used and
// each problem is one log line.

static bool QueueFamilyAndExtensionsMatch(const QueueFamilyProperties &device, const QueueFamilyProperties &profile);
static void CopyUnsetQueueFamilyProperties(const QueueFamilyProperties &device, QueueFamilyProperties *dest);

// The member of an object, or a null value for anything else (JsonCpp
// asserts on member access of a non-object).
static const Json::Value &JsonMember(const Json::Value &parent, const char *name) {
    // Shared by every failed lookup, so the returned reference stays valid after the call. A
    // missing member and an explicit JSON null look the same to callers, and calls can be nested:
    // a gap anywhere in the chain ends in this null value instead of an assertion.
    static const Json::Value null_value;
    if (!parent.isObject()) return null_value;
    const Json::Value *found = parent.find(name, name + strlen(name));
    return found ? *found : null_value;
}

// "major.minor.patch" with unsigned decimal numbers only.
static bool ParseVersionText(const std::string &text, uint32_t *major, uint32_t *minor, uint32_t *patch) {
    // `index` is the part being filled and `digit_seen` tells whether it has a digit yet. The
    // outputs are written only once the whole text has passed, so a failed call leaves them as
    // they were.
    uint32_t parts[3] = {0, 0, 0};
    size_t index = 0;
    bool digit_seen = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Computed in 64 bits so that the overflow is seen before it is stored: for
            // "4294967296" the last step gives 429496729 * 10 + 6, one more than a `uint32_t`
            // holds, and the text is refused.
            const uint64_t next = uint64_t(parts[index]) * 10 + uint64_t(c - '0');
            if (next > 0xFFFFFFFFull) return false;
            parts[index] = static_cast<uint32_t>(next);
            digit_seen = true;
        } else if (c == '.' && digit_seen && index < 2) {
            ++index;
            digit_seen = false;
        } else {
            return false;
        }
    }
    // Exactly three parts are needed and the last one must have a digit: "1.3" stops at index 1,
    // and "1.3." reaches index 2 without a digit.
    if (index != 2 || !digit_seen) return false;
    *major = parts[0];
    *minor = parts[1];
    *patch = parts[2];
    return true;
}

static uint32_t MakeApiVersion(uint32_t major, uint32_t minor, uint32_t patch) {
    // Out-of-range parts would spill into the neighbouring bit fields.
    if (major > 0x7F || minor > 0x3FF || patch > 0xFFF) return 0;
    return VK_MAKE_API_VERSION(0, major, minor, patch);
}

// Returns the first configured base URL that, followed by `tail`, occurs anywhere in the schema
// text, or null. The pointer refers to the string held in `layer_settings`, so it is valid only
// while that list is unchanged. LoadFile asks with a short tail to recognise profile files,
// LoadDevice with "vulkan/profiles-" because it goes on to parse the version that follows.
const char *JsonLoader::AcceptedSchemaBase(const std::string &schema, const char *tail) const {
    for (const std::string &base : layer_settings.simulate.schema_base_urls) {
        // An empty base would leave only `tail` to be searched for, and a schema from any host
        // would then match.
        if (base.empty()) continue;
        if (schema.find(base + tail) != std::string::npos) return base.c_str();
    }
    return nullptr;
}

// Excluded names are converted at each call and compared as enum values. A name that is not a
// format converts to VK_FORMAT_UNDEFINED, hence the second condition: without it one misspelt
// entry would exclude the undefined format.
bool JsonLoader::IsFormatExcluded(VkFormat format) const {
    for (const std::string &name : excluded_formats_)
        if (StringToFormat(name) == format && format != VK_FORMAT_UNDEFINED) return true;
    return false;
}

// Exact, case-sensitive comparison with the names that ReadProfileApiVersion copied from the
// settings. Before that call the list has none of them.
bool JsonLoader::IsExtensionExcluded(const char *extension) const {
    for (const std::string &name : excluded_extensions_)
        if (name == extension) return true;
    return false;
}

// Parses one file and stores its root under its path. VK_SUCCESS does not mean that the file was
// stored: an empty name, a document without `$schema` and one with a foreign schema are all
// skipped quietly. Real problems are logged and return Failure(), whose value decides whether they
// stop the loading; callers must not assume that it differs from VK_SUCCESS.
VkResult JsonLoader::LoadFile(const std::string &filename) {
    if (filename.empty()) return VK_SUCCESS;
    std::error_code ec;
    std::ifstream file;
    // The type is tested first because opening a directory as a stream can succeed on some
    // platforms and fail only on reading. The `error_code` overload reports a bad path as false
    // instead of throwing.
    if (fs::is_regular_file(filename, ec)) file.open(filename, std::ios::binary);
    if (!file.is_open()) {
        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Fail to open file \"%s\"\n", filename.c_str());
        return Failure();
    }
    Json::Value root;
    std::string errors;
    bool parsed = false;
    // JsonCpp throws when the nesting passes `stackLimit`, where an ordinary syntax error only
    // makes the parse return false. Both end in the same log message, and an exception does not
    // escape into the instance creation.
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        // Deeply nested documents are refused by the parser, not by the stack.
        builder["stackLimit"] = 256;
        parsed = Json::parseFromStream(builder, file, &root, &errors);
    } catch (const std::exception &e) {
        parsed = false;
        errors = e.what();
        // The message below closes its brace right after the error text, so the text has to end
        // with a line break.
        errors += "\n";
    }
    if (!parsed) {
        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Fail to parse file \"%s\" {\n%s}\n", filename.c_str(),
                   errors.c_str());
        return Failure();
    }
    // Checked before the schema lookup: JsonMember gives null for an array or a number, and such a
    // document would be skipped as "no schema" without a word.
    if (!root.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Json document root is not an object in file \"%s\"\n",
                   filename.c_str());
        return Failure();
    }
    // A folder may hold JSON files of other kinds. Lacking `$schema`, or having one from
    // elsewhere, marks a file as not a profile, which is no error.
    const Json::Value &schema = JsonMember(root, "$schema");
    if (schema.isNull()) return VK_SUCCESS;
    // A `$schema` of another type is reported when the profile is applied.
    if (schema.isString() && AcceptedSchemaBase(schema.asString(), "vulkan/profiles") == nullptr) return VK_SUCCESS;
    // From here on a stored root is known to have an object under "profiles", which
    // LogFoundProfiles relies on when it asks for the member names.
    const Json::Value &profiles = JsonMember(root, "profiles");
    if (!profiles.isObject()) {
        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                   "JSON element \"profiles\" is not an object in file \"%s\"\n", filename.c_str());
        return Failure();
    }
    LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT, "Loading \"%s\"\n", filename.c_str());
    // Validation is optional, and a schema file that cannot be found only gives a warning: the
    // profile is then loaded unvalidated. Only a document that the validator rejects is dropped.
    if (layer_settings.simulate.profile_validation) {
        JsonValidator validator;
        if (!validator.Init()) {
            LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                       "%s could not find the profile schema file to validate filename. This operation requires the "
                       "Brindlow to be installed. Skipping profile file validation.\n",
                       kLayerName);
        } else if (!validator.Check(root)) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "%s is not a valid JSON profile file.\n",
                       filename.c_str());
            return Failure();
        }
    }
    // Keyed by path, so a file named both directly and through a directory with the same spelling
    // has one entry, the later load replacing the earlier. The tree is moved to avoid copying a
    // large document.
    profiles_file_roots_[filename] = std::move(root);
    return VK_SUCCESS;
}

// Fills `profiles_file_roots_` from the single file setting and then from each listed path, and
// finally reads the API version and the exclusions. That last step has to follow the loading,
// since it looks up the requested profile among the stored roots. An early return skips it.
VkResult JsonLoader::LoadProfilesDatabase() {
    VkResult result = LoadFile(layer_settings.simulate.profile_file);
    if (result != VK_SUCCESS) return result;
    for (const std::string &entry : layer_settings.simulate.profile_dirs) {
        if (entry.empty()) continue;
        std::error_code ec;
        // An entry of the directory list may also name a file, which is then loaded directly,
        // whatever its extension, and can stop the loading as the single file setting does.
        if (fs::is_regular_file(entry, ec)) {
            result = LoadFile(entry);
            if (result != VK_SUCCESS) return result;
            continue;
        }
        if (!fs::is_directory(entry, ec)) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Fail to open file \"%s\"\n", entry.c_str());
            // Failure() is asked whether a bad path is fatal. If it is not, the remaining entries
            // are still tried.
            if (Failure() != VK_SUCCESS) return Failure();
            continue;
        }
        std::vector<std::string> files;
        // The loop ends at the first iteration error, since `ec` is tested before each step, and
        // keeps the paths found so far. Subdirectories are not entered, and a file needs the
        // ".json" ending.
        for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_directory(type_ec)) continue;
            const std::string path = it->path().string();
            if (EndsWith(path, ".json")) files.push_back(path);
        }
        // The map orders the files by path anyway; sorting keeps the log in that order too.
        std::sort(files.begin(), files.end());
        // The results are not used here: a file in a scanned directory that cannot be loaded has
        // logged its problem and does not keep the others from loading.
        for (const std::string &file : files) LoadFile(file);
    }
    LogFoundProfiles();
    // The list of found profiles is logged first, so that a bad "api-version" is reported after
    // the user has seen which files were read.
    return ReadProfileApiVersion() ? VK_SUCCESS : Failure();
}

void JsonLoader::LogFoundProfiles() {
    for (const auto &file : profiles_file_roots_) {
        LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT, "Profiles found in '%s' file:\n",
                   file.first.c_str());
        // Asking for member names needs an object or null here; LoadFile stores no root for which
        // that does not hold.
        const Json::Value &profiles = JsonMember(file.second, "profiles");
        for (const std::string &name : profiles.getMemberNames())
            LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT, "- %s\n", name.c_str());
    }
}

// Returns the first stored root that holds the profile, or null, so when two files define the same
// name the first in map order is used. For a default name any root with at least one profile will
// do. The pointer leads into `profiles_file_roots_` and must not be kept across another load.
const Json::Value *JsonLoader::FindRootFromProfileName(const std::string &profile_name) const {
    const bool any = IsDefaultProfileName(profile_name);
    for (const auto &file : profiles_file_roots_) {
        const Json::Value &profiles = JsonMember(file.second, "profiles");
        if (!profiles.isObject()) continue;
        if (any ? profiles.size() > 0 : profiles.isMember(profile_name)) return &file.second;
    }
    return nullptr;
}

// Turns a default name into a real one and returns other names unchanged. When no root holds a
// profile the default name comes back as it was, and a later lookup fails and reports it.
std::string JsonLoader::ResolveProfileName(const std::string &name) const {
    if (!IsDefaultProfileName(name)) return name;
    const Json::Value *root = FindRootFromProfileName(name);
    if (root == nullptr) return name;
    // JsonCpp keeps the members of an object sorted by name, so the default is the first name in
    // that order and not the first one written in the file: with "B" before "A" in the text, "A"
    // is chosen.
    const std::vector<std::string> names = JsonMember(*root, "profiles").getMemberNames();
    return names.empty() ? name : names.front();
}

// Sets `profile_api_version_` from the requested profile and copies the exclusion settings. It
// returns false only for a missing or malformed version. A profile that is not found is no error
// at this point, since LoadDevice reports it.
bool JsonLoader::ReadProfileApiVersion() {
    bool valid = true;
    const std::string name = ResolveProfileName(layer_settings.simulate.profile_name);
    const Json::Value *root = FindRootFromProfileName(name);
    if (root != nullptr) {
        const Json::Value &version = JsonMember(JsonMember(JsonMember(*root, "profiles"), name.c_str()), "api-version");
        uint32_t major = 0, minor = 0, patch = 0;
        // The type is checked first because asString() can throw on objects and arrays. The last
        // condition refuses parts that are too large for the packed form, such as a patch of 5000.
        if (version.isString() && ParseVersionText(version.asString(), &major, &minor, &patch) &&
            MakeApiVersion(major, minor, patch) != 0) {
            profile_api_version_ = MakeApiVersion(major, minor, patch);
        } else {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                       "Profile '%s' has no valid \"api-version\" (a \"major.minor.patch\" text), the device API "
                       "version is used.\n",
                       name.c_str());
            valid = false;
        }
    }
    // Done even after a bad version, because the exclusions do not depend on the profile. Empty
    // entries are dropped here so that the later comparisons need not consider them. The lists are
    // appended to, so a second call would add the same names again.
    for (const std::string &extension : layer_settings.simulate.exclude_device_extensions)
        if (!extension.empty()) excluded_extensions_.push_back(extension);
    for (const std::string &format : layer_settings.simulate.exclude_formats)
        if (!format.empty()) excluded_formats_.push_back(format);
    return valid;
}

// Depth-first walk that appends a profile after everything it requires, so the caller can apply
// the list from front to back and let the requiring profile override. If A requires B and C, and B
// requires C, the result is C, B, A. `path` holds the profiles being expanded and `profiles` the
// finished ones.
void JsonLoader::CollectProfiles(const std::string &profile_name, std::vector<std::string> &path,
                                 std::vector<std::string> &profiles) {
    // A name already on the path closes a cycle; returning cuts it, so A and B requiring each
    // other give B, A. The second test keeps a profile shared by several others from being listed
    // twice.
    if (std::find(path.begin(), path.end(), profile_name) != path.end()) return;
    if (std::find(profiles.begin(), profiles.end(), profile_name) != profiles.end()) return;
    path.push_back(profile_name);
    const Json::Value *root = FindRootFromProfileName(profile_name);
    if (root != nullptr) {
        const Json::Value &required =
            JsonMember(JsonMember(JsonMember(*root, "profiles"), profile_name.c_str()), "profiles");
        if (required.isArray()) {
            // A wrong element is logged and skipped while its neighbours are still followed, so
            // one mistake does not drop the other required profiles.
            for (Json::ArrayIndex i = 0, n = required.size(); i < n; ++i) {
                if (required[i].isString()) {
                    CollectProfiles(required[i].asString(), path, profiles);
                } else {
                    LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                               "The required profiles of '%s' must be profile names, an element is ignored.\n",
                               profile_name.c_str());
                }
            }
        } else if (!required.isNull()) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                       "The required profiles of '%s' must be a list of profile names, they are ignored.\n",
                       profile_name.c_str());
        }
    }
    // The push to `profiles` happens even when no file holds the name. LoadDevice then meets it in
    // its turn and reports it as not found.
    path.pop_back();
    profiles.push_back(profile_name);
}

// Flattens the "capabilities" list into groups of block names: a plain string becomes a group of
// one and an inner list one group, so ["a", ["b", "c"]] gives {a}, {b, c}. Returns false if
// anything was unusable, but the usable names are still delivered, and the caller weighs both
// results. A missing list counts as a wrong type.
bool JsonLoader::ReadCapabilityList(const std::string &profile_name, const Json::Value &list,
                                    std::vector<std::vector<std::string>> *capabilities) {
    if (!list.isArray()) {
        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                   "The capabilities of profile '%s' must be a list of block names, the profile has none.\n",
                   profile_name.c_str());
        return false;
    }
    bool valid = true;
    for (Json::ArrayIndex i = 0, n = list.size(); i < n; ++i) {
        const Json::Value &item = list[i];
        std::vector<std::string> names;
        if (item.isString()) {
            names.push_back(item.asString());
        } else if (item.isArray()) {
            for (Json::ArrayIndex j = 0, m = item.size(); j < m; ++j)
                if (item[j].isString()) names.push_back(item[j].asString());
                else valid = false;
        } else {
            valid = false;
        }
        // An inner list that is empty or holds no string adds no group, so groups in the result
        // are never empty.
        if (!names.empty()) capabilities->push_back(names);
    }
    if (!valid)
        LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                   "The capabilities of profile '%s' must be block names or lists of block names, other elements "
                   "are ignored.\n",
                   profile_name.c_str());
    return valid;
}

// Applies the requested profile and those it requires to one device's data. The order comes from
// CollectProfiles: required profiles first, the requested one last, each writing over the values
// already in `pdd`. The first failing profile ends the loop, and what earlier ones wrote stays in
// place. `pdd_` keeps pointing at this device after the return, so the object must outlive later
// use of the loader.
VkResult JsonLoader::LoadDevice(const char *device_name, PhysicalDeviceData *pdd) {
    pdd_ = pdd;
    const std::string &setting = layer_settings.simulate.profile_name;
    // With no file and no particular profile asked for there is nothing to simulate. A profile
    // named explicitly still goes on, so that its absence is reported.
    if (profiles_file_roots_.empty() && IsDefaultProfileName(setting)) return VK_SUCCESS;
    const std::string requested = ResolveProfileName(setting);

    std::vector<std::string> path;
    std::vector<std::string> profiles;
    CollectProfiles(requested, path, profiles);

    // Cleared once before the loop, not per profile, so that the extensions of required profiles
    // add up with those of the requested one. Without the bit, the list keeps what it held before.
    if (layer_settings.simulate.capabilities & SIMULATE_EXTENSIONS_BIT) pdd_->simulation_extensions_.clear();

    VkResult result = VK_SUCCESS;
    for (const std::string &profile : profiles) {
        // True only for the last list element, since CollectProfiles pushes its starting name
        // after all the others. Version selection and promoted extensions depend on it.
        const bool requested_profile = profile == requested;
        const Json::Value *root = FindRootFromProfileName(profile);
        if (root == nullptr) {
            if (requested_profile)
                LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "- '%s' profile not found.\n", profile.c_str());
            else
                LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "- '%s' profile required by '%s' not found.\n",
                           profile.c_str(), requested.c_str());
            // Unlike the other problems this does not go through Failure(): a missing profile is
            // an error under every setting.
            result = VK_ERROR_UNKNOWN;
            break;
        }
        if (requested_profile)
            LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                       "- Overriding device capabilities with the '%s' profile capabilities.\n", profile.c_str());
        else
            LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                       "- Overriding device capabilities with the '%s' profile capabilities required by the "
                       "requested '%s' profile.\n",
                       profile.c_str(), requested.c_str());

        // LoadFile lets a `$schema` of another type through, so the type has to be checked here
        // before asString().
        const Json::Value &schema = JsonMember(*root, "$schema");
        if (!schema.isString()) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "JSON element \"$schema\" is not a string\n");
            return Failure();
        }
        const std::string schema_text = schema.asString();
        const char *base = AcceptedSchemaBase(schema_text, "vulkan/profiles-");
        if (base == nullptr) {
            LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT, "Document schema \"%s\" not supported by %s\n",
                       schema_text.c_str(), kLayerName);
            return Failure();
        }
        // "<schema>-<header>.json#": a profile written against newer headers
        // may hold capabilities this build does not know.
        const std::string prefix = std::string(base) + "vulkan/profiles-";
        // The prefix is known to occur, because AcceptedSchemaBase has just searched for the same
        // text, so find() cannot give `npos`. For a schema ending in
        // "vulkan/profiles-1.3.0-204.json#" this leaves "1.3.0-204.json#", and the next line
        // removes the six characters of the suffix.
        std::string version_text = schema_text.substr(schema_text.find(prefix) + prefix.size());
        if (EndsWith(version_text, ".json#")) version_text.resize(version_text.size() - 6);
        // The last dash separates the schema version from the header number: "1.3.0-204" splits
        // into "1.3.0" and "204". A text of another shape skips the comparison without a message,
        // since it only serves a warning.
        const size_t dash = version_text.rfind('-');
        uint32_t major = 0, minor = 0, patch = 0;
        if (dash != std::string::npos && ParseVersionText(version_text.substr(0, dash), &major, &minor, &patch)) {
            const std::string header = version_text.substr(dash + 1);
            // At most eight digits, and digits only, are accepted before std::stoul, which throws
            // on text it cannot convert and on values out of range.
            if (!header.empty() && header.size() < 9 &&
                header.find_first_not_of("0123456789") == std::string::npos &&
                std::stoul(header) > VK_HEADER_VERSION) {
                LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                           "%s is built against Vulkan Header %d but the profile is written against Vulkan Header "
                           "%s.\n\t- All newer capabilities in the profile will be ignored by the layer.\n",
                           kLayerName, VK_HEADER_VERSION, header.c_str());
            }
        }

        std::vector<std::vector<std::string>> capabilities;
        const Json::Value &entry = JsonMember(JsonMember(*root, "profiles"), profile.c_str());
        // The list may be partly usable. With no usable block the profile is passed over, unless
        // the list was malformed and Failure() is an error; with some, they are applied first and
        // the malformed part is counted afterwards.
        const bool list_valid = ReadCapabilityList(profile, JsonMember(entry, "capabilities"), &capabilities);
        if (capabilities.empty()) {
            if (!list_valid && Failure() != VK_SUCCESS) return Failure();
            continue;
        }
        // The last argument enables the detailed warnings, and is true only when the profile
        // stands alone. With required profiles in play they are switched off for each profile of
        // the list.
        VkResult read = ReadProfile(device_name, *root, capabilities, requested_profile, profiles.size() == 1);
        if (read == VK_SUCCESS && !list_valid) read = Failure();
        // The profiles after this one are not applied, and as the requested profile comes last, it
        // is among them unless it is the one that failed.
        if (read != VK_SUCCESS) {
            result = read;
            break;
        }
    }
    return result;
}

// A missing member is fine and leaves `*out` untouched, so callers can preset a default. A
// negative number, a fraction or a value above 4294967295 is reported under "structure::member"
// and also leaves `*out` as it was.
bool JsonLoader::ReadUint(const char *name, const Json::Value &parent, const char *member, uint32_t *out) {
    const Json::Value &value = JsonMember(parent, member);
    if (value.isNull()) return true;
    if (!value.isUInt()) {
        WarnWrongType((std::string(name) + "::" + member).c_str(), "an unsigned 32-bit number");
        return false;
    }
    *out = value.asUInt();
    return true;
}

// Reads the three axes with ReadUint, so an absent axis keeps its previous value. The full name is
// passed down, which makes a message name the axis as "structure::member::width".
bool JsonLoader::ReadExtent(const char *name, const Json::Value &parent, const char *member, VkExtent3D *out) {
    const Json::Value &value = JsonMember(parent, member);
    if (value.isNull()) return true;
    const std::string full = std::string(name) + "::" + member;
    if (!value.isObject()) {
        WarnWrongType(full.c_str(), "an object");
        return false;
    }
    // Stops at the first axis of a wrong type: with a bad height, the width has been stored and
    // the depth is not read.
    return ReadUint(full.c_str(), value, "width", &out->width) && ReadUint(full.c_str(), value, "height", &out->height) &&
           ReadUint(full.c_str(), value, "depth", &out->depth);
}

// Adds the named bits to `*flags` without clearing it, so the caller has to start from zero or
// from bits it wants to keep. `lookup` turns one name into its bit and gives 0 for an unknown
// name. An absent member is valid and adds nothing.
template <typename Lookup>
bool JsonLoader::ReadNamedFlags(const char *name, const Json::Value &parent, const char *member, uint64_t *flags,
                                Lookup lookup) {
    const Json::Value &value = JsonMember(parent, member);
    if (value.isNull()) return true;
    const std::string full = std::string(name) + "::" + member;
    if (!value.isArray()) {
        WarnWrongType(full.c_str(), "a list of flag names");
        return false;
    }
    bool valid = true;
    for (Json::ArrayIndex i = 0, n = value.size(); i < n; ++i) {
        const Json::Value &item = value[i];
        // Zero covers both a non-string item and an unknown name. Such items are skipped while the
        // rest still count, and one message after the loop covers them all.
        const uint64_t bit = item.isString() ? static_cast<uint64_t>(lookup(item.asString())) : 0;
        if (bit == 0) {
            valid = false;
            continue;
        }
        *flags |= bit;
    }
    if (!valid) ProfileProblem("'%s' holds values that are not flag names of its type, they are skipped.\n", full.c_str());
    return valid;
}

// Reads one format entry, stores it in both maps and returns whether the device offers everything
// it asks for. The entry is stored even when the answer is false, so a profile can still be
// simulated on a device that lacks a feature. Only an unknown format name or an entry that is not
// an object leaves the maps unchanged.
bool JsonLoader::GetFormat(const char *device_name, bool enable_warnings, const Json::Value &formats,
                           const std::string &format_name, MapOfVkFormatProperties *dest,
                           MapOfVkFormatProperties3 *dest3) {
    const VkFormat format = StringToFormat(format_name);
    if (format == VK_FORMAT_UNDEFINED) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'%s' is not a format name, it is ignored.\n",
                   format_name.c_str());
        return false;
    }
    const Json::Value &entry = JsonMember(formats, format_name.c_str());
    if (!entry.isObject()) {
        WarnWrongType(format_name.c_str(), "an object of format properties structures");
        return false;
    }
    bool valid = true;
    // The entry starts from zero and replaces any earlier one of the same format when it is
    // stored: features stated for it by a previous block are not merged in.
    VkFormatProperties profile_properties = {};
    VkFormatProperties3KHR profile_properties_3 = {};
    profile_properties_3.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3_KHR;
    for (const std::string &name : entry.getMemberNames()) {
        const Json::Value &value = JsonMember(entry, name.c_str());
        if (name == "VkFormatProperties" || name == "VkFormatProperties2" || name == "VkFormatProperties2KHR") {
            // The plain structure holds the flags directly, while the later variants wrap them in
            // "formatProperties". If an entry has both forms, their flags are combined.
            const Json::Value &props = name == "VkFormatProperties" ? value : JsonMember(value, "formatProperties");
            if (!props.isObject()) {
                WarnWrongType(name.c_str(), "an object");
                valid = false;
                continue;
            }
            uint64_t linear = 0, optimal = 0, buffer = 0;
            valid &= ReadNamedFlags(name.c_str(), props, "linearTilingFeatures", &linear, StringToVkFormatFeatureFlags);
            valid &= ReadNamedFlags(name.c_str(), props, "optimalTilingFeatures", &optimal, StringToVkFormatFeatureFlags);
            valid &= ReadNamedFlags(name.c_str(), props, "bufferFeatures", &buffer, StringToVkFormatFeatureFlags);
            profile_properties.linearTilingFeatures |= static_cast<VkFormatFeatureFlags>(linear);
            profile_properties.optimalTilingFeatures |= static_cast<VkFormatFeatureFlags>(optimal);
            profile_properties.bufferFeatures |= static_cast<VkFormatFeatureFlags>(buffer);
        } else if (name == "VkFormatProperties3" || name == "VkFormatProperties3KHR") {
            if (!value.isObject()) {
                WarnWrongType(name.c_str(), "an object");
                valid = false;
                continue;
            }
            uint64_t linear = 0, optimal = 0, buffer = 0;
            valid &= ReadNamedFlags(name.c_str(), value, "linearTilingFeatures", &linear, StringToVkFormatFeatureFlags2);
            valid &= ReadNamedFlags(name.c_str(), value, "optimalTilingFeatures", &optimal, StringToVkFormatFeatureFlags2);
            valid &= ReadNamedFlags(name.c_str(), value, "bufferFeatures", &buffer, StringToVkFormatFeatureFlags2);
            profile_properties_3.linearTilingFeatures |= linear;
            profile_properties_3.optimalTilingFeatures |= optimal;
            profile_properties_3.bufferFeatures |= buffer;
        }
    }
    // The two forms are brought into agreement in this order: the low 32 bits go down into the
    // plain flags, then the plain flags go up. With plain 0x1 and 64-bit 0x100000002 the results
    // are 0x3 and 0x100000003. The cast drops the high bits, which have no place in the plain
    // form.
    profile_properties.linearTilingFeatures |= static_cast<VkFormatFeatureFlags>(profile_properties_3.linearTilingFeatures);
    profile_properties.optimalTilingFeatures |= static_cast<VkFormatFeatureFlags>(profile_properties_3.optimalTilingFeatures);
    profile_properties.bufferFeatures |= static_cast<VkFormatFeatureFlags>(profile_properties_3.bufferFeatures);
    profile_properties_3.linearTilingFeatures |= profile_properties.linearTilingFeatures;
    profile_properties_3.optimalTilingFeatures |= profile_properties.optimalTilingFeatures;
    profile_properties_3.bufferFeatures |= profile_properties.bufferFeatures;
    (*dest)[format] = profile_properties;
    (*dest3)[format] = profile_properties_3;

    // A compressed format whose family the device does not offer fails as a whole here, without a
    // message for each missing bit. The values have already been stored above.
    if ((IsASTCHDRFormat(format) && !device_has_astc_hdr) || (IsASTCLDRFormat(format) && !device_has_astc) ||
        ((IsETC2Format(format) || IsEACFormat(format)) && !device_has_etc2) || (IsBCFormat(format) && !device_has_bc) ||
        (IsPVRTCFormat(format) && !device_has_pvrtc))
        return false;

    // The profile's 32-bit flags hold the low bits of its 64-bit ones (such as
    // STORAGE_READ_WITHOUT_FORMAT, which only the 64-bit query reports), so they
    // are compared with the device's flags merged the same way: otherwise a
    // device's own description failed on that very device.
    VkFormatProperties device = pdd_->device_formats_[format];
    const VkFormatProperties3KHR device_3 = pdd_->device_formats_3_[format];
    device.linearTilingFeatures |= static_cast<VkFormatFeatureFlags>(device_3.linearTilingFeatures);
    device.optimalTilingFeatures |= static_cast<VkFormatFeatureFlags>(device_3.optimalTilingFeatures);
    device.bufferFeatures |= static_cast<VkFormatFeatureFlags>(device_3.bufferFeatures);
    // The quiet path gives the answer without any log line. The path below is not short-circuited,
    // so that every missing bit of all three masks is reported in one run.
    if (!enable_warnings) {
        return valid && HasFlags(device.linearTilingFeatures, profile_properties.linearTilingFeatures) &&
               HasFlags(device.optimalTilingFeatures, profile_properties.optimalTilingFeatures) &&
               HasFlags(device.bufferFeatures, profile_properties.bufferFeatures) &&
               HasFlags(device_3.linearTilingFeatures, profile_properties_3.linearTilingFeatures) &&
               HasFlags(device_3.optimalTilingFeatures, profile_properties_3.optimalTilingFeatures) &&
               HasFlags(device_3.bufferFeatures, profile_properties_3.bufferFeatures);
    }
    valid &= WarnMissingFormatFeatures(&layer_settings, device_name, format_name, "linearTilingFeatures",
                                       profile_properties.linearTilingFeatures, device.linearTilingFeatures);
    valid &= WarnMissingFormatFeatures(&layer_settings, device_name, format_name, "optimalTilingFeatures",
                                       profile_properties.optimalTilingFeatures, device.optimalTilingFeatures);
    valid &= WarnMissingFormatFeatures(&layer_settings, device_name, format_name, "bufferFeatures",
                                       profile_properties.bufferFeatures, device.bufferFeatures);
    // The 64-bit bits beyond the 32-bit ones; the low bits were reported above.
    const VkFormatFeatureFlags2 high = ~VkFormatFeatureFlags2(0xFFFFFFFFull);
    // The mask keeps bit 32 and up: of 0x100000003 only 0x100000000 is compared here.
    valid &= WarnMissingFormatFeatures2(&layer_settings, device_name, format_name, "linearTilingFeatures",
                                        profile_properties_3.linearTilingFeatures & high, device_3.linearTilingFeatures);
    valid &= WarnMissingFormatFeatures2(&layer_settings, device_name, format_name, "optimalTilingFeatures",
                                        profile_properties_3.optimalTilingFeatures & high, device_3.optimalTilingFeatures);
    valid &= WarnMissingFormatFeatures2(&layer_settings, device_name, format_name, "bufferFeatures",
                                        profile_properties_3.bufferFeatures & high, device_3.bufferFeatures);
    return valid;
}

// Fills one family from its JSON structures and then looks for a device family that can stand in
// for it. A malformed or unknown structure makes the result false, but the structures that follow
// are still read, so all problems show up in one run. `dest` must arrive zeroed, because members
// that are absent are not written.
bool JsonLoader::GetQueueFamilyProperties(const char *device_name, const Json::Value &qf_props,
                                          QueueFamilyProperties *dest) {
    (void)device_name;
    if (!qf_props.isObject()) {
        WarnWrongType("queueFamiliesProperties", "a list of objects");
        return false;
    }
    bool valid = true;
    for (const std::string &name : qf_props.getMemberNames()) {
        const Json::Value &value = JsonMember(qf_props, name.c_str());
        const char *n = name.c_str();
        if (name == "VkQueueFamilyProperties" || name == "VkQueueFamilyProperties2" ||
            name == "VkQueueFamilyProperties2KHR") {
            // As with formats, the later variants wrap the core structure in a member of its own.
            const Json::Value &props = name == "VkQueueFamilyProperties" ? value : JsonMember(value, "queueFamilyProperties");
            if (!props.isObject()) {
                WarnWrongType(n, "an object");
                valid = false;
                continue;
            }
            VkQueueFamilyProperties &base = dest->properties_2.queueFamilyProperties;
            uint64_t flags = 0;
            valid &= ReadNamedFlags(n, props, "queueFlags", &flags, StringToVkQueueFlags);
            base.queueFlags = static_cast<VkQueueFlags>(flags);
            valid &= ReadUint(n, props, "queueCount", &base.queueCount);
            valid &= ReadUint(n, props, "timestampValidBits", &base.timestampValidBits);
            valid &= ReadExtent(n, props, "minImageTransferGranularity", &base.minImageTransferGranularity);
        } else if (name == "VkQueueFamilyOwnershipTransferPropertiesKHR") {
            const Json::Value &list = JsonMember(value, "optimalImageTransferToQueueFamilies");
            // The member may be a list of masks or a single number. A list is combined with OR, so
            // [1, 4] gives 5; anything else goes to ReadUint, which accepts an absent member and
            // reports a wrong type.
            if (list.isArray()) {
                for (Json::ArrayIndex i = 0; i < list.size(); ++i)
                    if (list[i].isUInt()) dest->ownership_transfer_properties_.optimalImageTransferToQueueFamilies |= list[i].asUInt();
                    else valid = false;
            } else {
                valid &= ReadUint(n, value, "optimalImageTransferToQueueFamilies",
                                  &dest->ownership_transfer_properties_.optimalImageTransferToQueueFamilies);
            }
        } else if (name == "VkQueueFamilyOptimalImageTransferGranularityPropertiesKHR") {
            valid &= ReadExtent(n, value, "optimalImageTransferGranularity",
                                &dest->optimal_image_transfer_granularity_properties_.optimalImageTransferGranularity);
        } else if (name == "VkQueueFamilyGlobalPriorityPropertiesKHR" || name == "VkQueueFamilyGlobalPriorityPropertiesEXT" ||
                   name == "VkQueueFamilyGlobalPriorityProperties") {
            VkQueueFamilyGlobalPriorityProperties &prio = dest->global_priority_properties_;
            const Json::Value &list = JsonMember(value, "priorities");
            if (list.isArray()) {
                // `count` moves on only for accepted names, so the kept priorities are contiguous:
                // with an unknown name between two good ones, the good ones land in slots 0 and 1.
                uint32_t count = 0;
                for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                    const VkQueueGlobalPriorityKHR p = list[i].isString() ? StringToVkQueueGlobalPriorityKHR(list[i].asString())
                                                                         : VkQueueGlobalPriorityKHR(0);
                    if (p == 0) {
                        valid = false;
                        continue;
                    }
                    // Tested after the name is known to be good and before it is stored, so the
                    // write below stays within the fixed array and the message appears only when a
                    // real priority is dropped.
                    if (count == VK_MAX_GLOBAL_PRIORITY_SIZE) {
                        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                                   "'%s::priorities' holds more than %d priorities, the rest are ignored.\n", n,
                                   VK_MAX_GLOBAL_PRIORITY_SIZE);
                        valid = false;
                        break;
                    }
                    prio.priorities[count++] = p;
                }
                prio.priorityCount = count;
            } else if (!list.isNull()) {
                WarnWrongType((name + "::priorities").c_str(), "a list of priority names");
                valid = false;
            }
            // Starts from the number of names read, so a profile without "priorityCount" keeps it
            // and one that states it overrides it. The result is limited to the array size because
            // the message loop further down, and the structure itself, index `priorities` by this
            // count.
            uint32_t count = prio.priorityCount;
            if (ReadUint(n, value, "priorityCount", &count)) {
                prio.priorityCount = std::min<uint32_t>(count, VK_MAX_GLOBAL_PRIORITY_SIZE);
            } else {
                valid = false;
            }
        } else if (name == "VkQueueFamilyVideoPropertiesKHR") {
            uint64_t ops = 0;
            valid &= ReadNamedFlags(n, value, "videoCodecOperations", &ops, StringToVkVideoCodecOperationFlagsKHR);
            dest->video_properties_.videoCodecOperations = static_cast<VkVideoCodecOperationFlagsKHR>(ops);
        } else if (name == "VkQueueFamilyCheckpointPropertiesNV") {
            uint64_t mask = 0;
            valid &= ReadNamedFlags(n, value, "checkpointExecutionStageMask", &mask, StringToVkPipelineStageFlags);
            dest->checkpoint_properties_.checkpointExecutionStageMask = static_cast<VkPipelineStageFlags>(mask);
        } else if (name == "VkQueueFamilyCheckpointProperties2NV") {
            uint64_t mask = 0;
            valid &= ReadNamedFlags(n, value, "checkpointExecutionStageMask", &mask, StringToVkPipelineStageFlags2);
            dest->checkpoint_properties_2_.checkpointExecutionStageMask = mask;
        } else if (name == "VkQueueFamilyQueryResultStatusPropertiesKHR") {
            const Json::Value &support = JsonMember(value, "queryResultStatusSupport");
            if (support.isBool()) {
                dest->query_result_status_properties_.queryResultStatusSupport = support.asBool() ? VK_TRUE : VK_FALSE;
            } else if (!support.isNull()) {
                WarnWrongType((name + "::queryResultStatusSupport").c_str(), "a boolean");
                valid = false;
            }
        } else {
            LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "'%s' is not a queue family structure, it is ignored.\n",
                       n);
            valid = false;
        }
    }
    // A description with errors is not compared with the device: the missing parts would be taken
    // as no demand and could match by accident.
    if (!valid) return false;

    // One matching family is enough here, and several profile families may match the same one.
    // Whether they can all be placed at once is decided by OrderQueueFamilyProperties.
    for (const QueueFamilyProperties &device : pdd_->device_queue_family_properties_)
        if (QueueFamilyAndExtensionsMatch(device, *dest)) return true;

    const VkQueueFamilyProperties &p = dest->properties_2.queueFamilyProperties;
    std::string message = format(
        "Device (%s) has no queue family that supports VkQueueFamilyProperties [queueFlags: %s, queueCount: %" PRIu32
        ", timestampValidBits: %" PRIu32 ", minImageTransferGranularity: [%" PRIu32 ", %" PRIu32 ", %" PRIu32 "]]",
        device_name, string_VkQueueFlags(p.queueFlags).c_str(), p.queueCount, p.timestampValidBits,
        p.minImageTransferGranularity.width, p.minImageTransferGranularity.height, p.minImageTransferGranularity.depth);
    // The extension structures are mentioned only where the profile asks for something, which
    // keeps the message to the demands that can explain the mismatch.
    if (dest->ownership_transfer_properties_.optimalImageTransferToQueueFamilies)
        message += format(", VkQueueFamilyOwnershipTransferPropertiesKHR [optimalImageTransferToQueueFamilies: %" PRIu32 "]",
                          dest->ownership_transfer_properties_.optimalImageTransferToQueueFamilies);
    const VkExtent3D &g = dest->optimal_image_transfer_granularity_properties_.optimalImageTransferGranularity;
    if (g.width || g.height || g.depth)
        message += format(", VkQueueFamilyOptimalImageTransferGranularityPropertiesKHR [optimalImageTransferGranularity: "
                          "[%" PRIu32 ", %" PRIu32 ", %" PRIu32 "]]",
                          g.width, g.height, g.depth);
    if (dest->global_priority_properties_.priorityCount) {
        std::string list;
        for (uint32_t i = 0; i < dest->global_priority_properties_.priorityCount; ++i)
            list += (i ? ", " : "") + std::string(string_VkQueueGlobalPriority(dest->global_priority_properties_.priorities[i]));
        message += format(", VkQueueFamilyGlobalPriorityPropertiesKHR [priorityCount: %" PRIu32 ", priorities: [%s]]",
                          dest->global_priority_properties_.priorityCount, list.c_str());
    }
    if (dest->video_properties_.videoCodecOperations)
        message += format(", VkQueueFamilyVideoPropertiesKHR [videoCodecOperations: %s]",
                          string_VkVideoCodecOperationFlagsKHR(dest->video_properties_.videoCodecOperations).c_str());
    if (dest->checkpoint_properties_.checkpointExecutionStageMask)
        message += format(", VkQueueFamilyCheckpointPropertiesNV [checkpointExecutionStageMask: %s]",
                          string_VkPipelineStageFlags(dest->checkpoint_properties_.checkpointExecutionStageMask).c_str());
    if (dest->checkpoint_properties_2_.checkpointExecutionStageMask)
        message += format(", VkQueueFamilyCheckpointProperties2NV [checkpointExecutionStageMask: %s]",
                          string_VkPipelineStageFlags2(dest->checkpoint_properties_2_.checkpointExecutionStageMask).c_str());
    if (dest->query_result_status_properties_.queryResultStatusSupport)
        message += ", VkQueueFamilyQueryResultStatusPropertiesKHR [queryResultStatusSupport: VK_TRUE]";
    LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT, "%s.\n", message.c_str());
    return false;
}

// The first permutation p of the device family indices, in lexicographic
// order, where every device family i with p[i] < length satisfies profile
// family p[i]. Searched depth first in that order; indices from `length` on
// constrain nothing and are interchangeable, so only the smallest unused one
// is tried at a position, which keeps the search small on devices with many
// families.
static bool FindQueueFamilyPermutation(const ArrayOfVkQueueFamilyProperties &device,
                                       const ArrayOfVkQueueFamilyProperties &profile, size_t position,
                                       std::vector<size_t> &permutation, std::vector<bool> &used) {
    // Every device position has an index by now, so each profile family has been placed too. This
    // needs at least as many device families as profile families, which the caller checks.
    if (position == device.size()) return true;
    bool free_tried = false;
    for (size_t index = 0; index < device.size(); ++index) {
        if (used[index]) continue;
        if (index >= profile.size()) {
            // A second free index at this position would lead to the same search again and fail in
            // the same way.
            if (free_tried) continue;
            free_tried = true;
        } else if (!QueueFamilyAndExtensionsMatch(device[position], profile[index])) {
            continue;
        }
        used[index] = true;
        permutation[position] = index;
        if (FindQueueFamilyPermutation(device, profile, position + 1, permutation, used)) return true;
        // Undoes the choice before the next index is tried. Taking the first match for good would
        // not do: if device family 0 fits profile families 0 and 1 but family 1 fits only profile
        // family 0, then 0 has to be given up for 1. The old value in `permutation` does no harm,
        // as it is overwritten on the next try.
        used[index] = false;
    }
    return false;
}

// Moves the profile's families to the device indices that can serve them, since an application
// uses the position in the list as the queue family index. On failure the list is left as it was.
// An empty list is accepted, as it asks for nothing.
bool JsonLoader::OrderQueueFamilyProperties(ArrayOfVkQueueFamilyProperties *qfp) {
    if (qfp->empty()) return true;
    const ArrayOfVkQueueFamilyProperties &device = pdd_->device_queue_family_properties_;
    const size_t length = qfp->size();
    // More profile families than device families can never be placed, and the search relies on
    // this not being the case.
    if (device.size() < length) return false;
    std::vector<size_t> permutation(device.size());
    std::vector<bool> used(device.size(), false);
    if (!FindQueueFamilyPermutation(device, *qfp, 0, permutation, used)) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                   "Device supports all individual profile queue families, but not all of them simultaneously.\n");
        return false;
    }
    // Cuts off trailing device families to which no profile family was given. With one profile
    // family, the permutation [1, 0] keeps both positions, and [0, 1] keeps only the first.
    size_t used_positions = permutation.size();
    while (used_positions > 0 && permutation[used_positions - 1] >= length) --used_positions;
    ArrayOfVkQueueFamilyProperties ordered(used_positions);
    // Positions before the last used one must remain, or the later families would shift to wrong
    // indices. A position without a profile family starts out unset and takes the device's values
    // from the copy below.
    for (size_t i = 0; i < used_positions; ++i) {
        if (permutation[i] < length) ordered[i] = (*qfp)[permutation[i]];
        CopyUnsetQueueFamilyProperties(device[i], &ordered[i]);
    }
    *qfp = std::move(ordered);
    return true;
}

// Reads the sections of one capability block that the settings ask to simulate, and returns false
// if any of them had a problem or asked for more than the device gives. A failure does not stop
// the reading, so the remaining sections are still applied and reported.
bool JsonLoader::ReadBlock(const char *device_name, const Json::Value &block, const std::string &block_name,
                           bool requested_profile, bool enable_warnings) {
    (void)requested_profile;
    bool failed = false;
    const SimulateCapabilityFlags simulate = layer_settings.simulate.capabilities;

    // Extensions come first: CheckExtensionSupport consults `simulation_extensions_` when this bit
    // is set, so the block's own extensions must be listed before its structures are read.
    if (simulate & SIMULATE_EXTENSIONS_BIT) {
        const Json::Value &extensions = JsonMember(block, "extensions");
        const bool wrong = !extensions.isNull() && !extensions.isObject();
        if (wrong) {
            WarnWrongType((block_name + "::extensions").c_str(), "an object of extension names");
            failed = true;
        }
        // JsonCpp asserts when asked for the member names of a value that is neither an object nor
        // null, so a wrong type is replaced by an empty list.
        for (const std::string &name : wrong ? std::vector<std::string>() : extensions.getMemberNames()) {
            // The limit counts the terminating zero, so the longest usable name has one character
            // less. A longer one would be cut on copying and could then pass for another
            // extension.
            if (name.size() >= VK_MAX_EXTENSION_NAME_SIZE) {
                LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                           "An extension name of %zu characters (longer than %d) is not an extension, it is "
                           "ignored.\n",
                           name.size(), VK_MAX_EXTENSION_NAME_SIZE - 1);
                failed = true;
                continue;
            }
            // Only noted and skipped. It is not counted as a failure, since a device cannot be
            // expected to list it.
            if (IsInstanceExtension(name.c_str())) {
                LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                           "Required %s extension is an instance extension. The Profiles layer can't override "
                           "instance extension, the extension is ignored.\n",
                           name.c_str());
                continue;
            }
            const auto known = pdd_->map_of_extension_properties_.find(name);
            if (known != pdd_->map_of_extension_properties_.end()) {
                // Listed already (promoted into the profile's version, or by another
                // block): a higher version stated here is the one reported, so a
                // device's own export reports the versions it states.
                const Json::Value &stated = JsonMember(extensions, name.c_str());
                if (stated.isUInt() && stated.asUInt() > known->second.specVersion) {
                    // The version is held in two places, the map and the reported list, and both
                    // are raised together. With 1 known and 3 stated both become 3; a lower stated
                    // version changes nothing.
                    known->second.specVersion = stated.asUInt();
                    for (VkExtensionProperties &reported : pdd_->simulation_extensions_)
                        if (name == reported.extensionName) reported.specVersion = known->second.specVersion;
                }
                continue;
            }
            const Json::Value &version = JsonMember(extensions, name.c_str());
            VkExtensionProperties extension{};
            // The structure is zeroed above and one character less than its size is copied, so the
            // name is terminated.
            strncpy(extension.extensionName, name.c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);
            if (version.isUInt()) {
                extension.specVersion = version.asUInt();
            } else {
                WarnWrongType(name.c_str(), "an unsigned specification version");
                failed = true;
            }
            // The entry is kept even without a usable version, in which case `specVersion` stays
            // 0. Being in the map makes a later block take the branch above instead of adding the
            // name again.
            pdd_->map_of_extension_properties_.insert({name, extension});
            if (!PhysicalDeviceData::HasSimulatedExtension(pdd_, name.c_str()))
                pdd_->simulation_extensions_.push_back(extension);
            // A real device extension is required even though the name is now reported. The
            // failure counts whether or not warnings are enabled; that setting governs only the
            // log line.
            if (!PhysicalDeviceData::HasExtension(pdd_, name.c_str())) {
                if (enable_warnings)
                    LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                               "Device (%s) does not support the %s extension that the profile requires.\n", device_name,
                               name.c_str());
                failed = true;
            }
        }
    }

    // Shared by the two structure sections. It captures by reference and sets the outer `failed`,
    // and an absent section counts as no demand.
    auto read_structures = [&](const char *section, bool features) {
        const Json::Value &structures = JsonMember(block, section);
        if (structures.isNull()) return;
        if (!structures.isObject()) {
            WarnWrongType((block_name + "::" + section).c_str(), "an object of structure names");
            failed = true;
            return;
        }
        // Duplicates are looked for over the whole section before anything is read, as the
        // structures are afterwards handled one at a time. A finding counts as a failure but does
        // not stop the reading.
        if (!(features ? WarnDuplicatedFeature(structures) : WarnDuplicatedProperty(structures))) failed = true;
        for (const std::string &name : structures.getMemberNames()) {
            if (features) {
                // The written marks are set before the structure is read and stay set if reading
                // it reports a problem. They are never cleared here, so they add up over all
                // blocks and profiles of the device.
                if (name == "VkPhysicalDeviceVulkan11Features") pdd_->vulkan_1_1_features_written_ = true;
                if (name == "VkPhysicalDeviceVulkan12Features") pdd_->vulkan_1_2_features_written_ = true;
                if (name == "VkPhysicalDeviceVulkan13Features") pdd_->vulkan_1_3_features_written_ = true;
                if (name == "VkPhysicalDeviceVulkan14Features") pdd_->vulkan_1_4_features_written_ = true;
                if (!GetFeature(device_name, enable_warnings, structures, name)) failed = true;
            } else {
                if (name == "VkPhysicalDeviceVulkan11Properties") pdd_->vulkan_1_1_properties_written_ = true;
                if (name == "VkPhysicalDeviceVulkan12Properties") pdd_->vulkan_1_2_properties_written_ = true;
                if (name == "VkPhysicalDeviceVulkan13Properties") pdd_->vulkan_1_3_properties_written_ = true;
                if (name == "VkPhysicalDeviceVulkan14Properties") pdd_->vulkan_1_4_properties_written_ = true;
                if (!GetProperty(device_name, enable_warnings, structures, name)) failed = true;
            }
        }
    };
    if (simulate & SIMULATE_FEATURES_BIT) read_structures("features", true);
    if (simulate & SIMULATE_PROPERTIES_BIT) read_structures("properties", false);

    if (simulate & SIMULATE_FORMATS_BIT) {
        const Json::Value &formats = JsonMember(block, "formats");
        const bool wrong = !formats.isNull() && !formats.isObject();
        if (wrong) {
            WarnWrongType((block_name + "::formats").c_str(), "an object of format names");
            failed = true;
        }
        for (const std::string &name : wrong ? std::vector<std::string>() : formats.getMemberNames())
            if (!GetFormat(device_name, enable_warnings, formats, name, &pdd_->map_of_format_properties_,
                           &pdd_->map_of_format_properties_3_))
                failed = true;
    }

    if (simulate & SIMULATE_QUEUE_FAMILY_PROPERTIES_BIT) {
        const Json::Value &families = JsonMember(block, "queueFamiliesProperties");
        if (!families.isNull() && !families.isArray()) {
            WarnWrongType((block_name + "::queueFamiliesProperties").c_str(), "a list of objects");
            failed = true;
        } else if (families.isArray()) {
            bool all_supported = true;
            for (Json::ArrayIndex i = 0, n = families.size(); i < n; ++i) {
                // The new element is filled in place and stays in the list even if the family is
                // not supported.
                pdd_->arrayof_queue_family_properties_.emplace_back();
                if (!GetQueueFamilyProperties(device_name, families[i], &pdd_->arrayof_queue_family_properties_.back()))
                    all_supported = false;
            }
            // Ordering is tried only when each family of this list has a match by itself.
            // Otherwise the search could not succeed, and its message, which says that they do,
            // would be wrong.
            if (!all_supported || !OrderQueueFamilyProperties(&pdd_->arrayof_queue_family_properties_)) failed = true;
        }
    }
    return !failed;
}

// Applies the blocks of one profile in three steps: find the API version the profile will report,
// read each block, then settle the version. The first step needs its own pass because promoted
// extensions have to be listed before a block states its own. Groups are not treated as
// alternatives: every block of each group is read in turn.
VkResult JsonLoader::ReadProfile(const char *device_name, const Json::Value &root,
                                 const std::vector<std::vector<std::string>> &capabilities, bool requested_profile,
                                 bool enable_warnings) {
    bool failed = false;
    // Cleared for each profile and read again at the return, so problems noted during one profile
    // do not count against the next.
    read_problems_ = false;
    const Json::Value &blocks = JsonMember(root, "capabilities");

    uint32_t properties_api_version = 0;
    uint32_t simulated_version = 0;
    for (const auto &entry : capabilities) {
        for (const std::string &block_name : entry) {
            const Json::Value &api = JsonMember(
                JsonMember(JsonMember(JsonMember(blocks, block_name.c_str()), "properties"), "VkPhysicalDeviceProperties"),
                "apiVersion");
            // An "apiVersion" in a block's properties goes before the profile's own version, and
            // if several blocks state one, the last is used. `profile_api_version_` serves only
            // while none has been found and the version is to be simulated.
            if (api.isUInt()) {
                properties_api_version = api.asUInt();
                simulated_version = properties_api_version;
            } else if (properties_api_version == 0 && (layer_settings.simulate.capabilities & SIMULATE_API_VERSION_BIT)) {
                simulated_version = profile_api_version_;
            }
        }
    }
    // A required profile adds none: `profile_api_version_` belongs to the requested profile, not
    // to the ones it pulls in.
    if (requested_profile && simulated_version != 0) AddPromotedExtensions(simulated_version);

    // Only the patch numbers (the header versions) are compared; reported once for the profile.
    const uint32_t device_api_version = pdd_->physical_device_properties_.apiVersion;
    // A profile for 1.2.300 on a 1.3.250 device is reported, as 300 is greater than 250, while one
    // for 1.3.200 is not. It counts as a failure, but the profile is still applied.
    if (VK_API_VERSION_PATCH(profile_api_version_) > VK_API_VERSION_PATCH(device_api_version)) {
        LogMessage(&layer_settings, DEBUG_REPORT_WARNING_BIT,
                   "Profile apiVersion (%s) is greater than the device apiVersion (%s).\n",
                   StringAPIVersion(profile_api_version_).c_str(), StringAPIVersion(device_api_version).c_str());
        failed = true;
    }

    for (const auto &entry : capabilities) {
        for (const std::string &block_name : entry) {
            const Json::Value &block = JsonMember(blocks, block_name.c_str());
            // A name with no block in the file gives a null value and ends here too, so a misspelt
            // block name is reported instead of being skipped silently.
            if (!block.isObject()) {
                LogMessage(&layer_settings, DEBUG_REPORT_ERROR_BIT,
                           "The capability block '%s' is not an object of the profile file, it is ignored.\n",
                           block_name.c_str());
                failed = true;
                continue;
            }
            if (!ReadBlock(device_name, block, block_name, requested_profile, enable_warnings)) failed = true;
        }
    }
    // Called once with the whole capability list and not per block, after the other sections have
    // been read.
    if (!ReadVideoProfiles(blocks, capabilities, enable_warnings)) failed = true;

    if (requested_profile) {
        if (properties_api_version != 0) {
            LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                       "- VkPhysicalDeviceProperties API version: %s. Using the API version specified by the profile "
                       "VkPhysicalDeviceProperties structure.\n",
                       StringAPIVersion(properties_api_version).c_str());
        } else if ((layer_settings.simulate.capabilities & SIMULATE_API_VERSION_BIT) && profile_api_version_ != 0) {
            LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                       "- VkPhysicalDeviceProperties API version: %s. Using the API version specified by the "
                       "profile.\n",
                       StringAPIVersion(profile_api_version_).c_str());
            // Assigned only after the blocks have been read. GetEffectiveVersion uses this field,
            // so moving the line up would change what CheckVersionSupport accepts during that
            // read.
            pdd_->physical_device_properties_.apiVersion = profile_api_version_;
        } else {
            LogMessage(&layer_settings, DEBUG_REPORT_NOTIFICATION_BIT,
                       "- VkPhysicalDeviceProperties API version: %s. Using the device version.\n",
                       StringAPIVersion(pdd_->physical_device_properties_.apiVersion).c_str());
        }
    }
    // The condition is the whole `failed || read_problems_`, since `?:` binds more loosely than
    // `||`. All values have been applied by now; Failure() only decides whether the caller hears
    // of the problem.
    return failed || read_problems_ ? Failure() : VK_SUCCESS;
}

// Whether a device queue family gives at least what a profile family asks,
// extension structures included.
static bool QueueFamilyAndExtensionsMatch(const QueueFamilyProperties &device, const QueueFamilyProperties &profile) {
    // The core structure is compared first, and each test that follows can only refuse. The order
    // has no effect on the answer.
    if (!QueueFamilyMatch(device.properties_2.queueFamilyProperties, profile.properties_2.queueFamilyProperties))
        return false;
    // The device mask goes first and the demanded bits second. Swapped, the test would ask the
    // profile to cover the device.
    if (!HasFlags(device.ownership_transfer_properties_.optimalImageTransferToQueueFamilies,
                  profile.ownership_transfer_properties_.optimalImageTransferToQueueFamilies))
        return false;
    if (!HasFlags(device.video_properties_.videoCodecOperations, profile.video_properties_.videoCodecOperations))
        return false;
    if (!HasFlags(device.checkpoint_properties_.checkpointExecutionStageMask,
                  profile.checkpoint_properties_.checkpointExecutionStageMask))
        return false;
    if (!HasFlags(device.checkpoint_properties_2_.checkpointExecutionStageMask,
                  profile.checkpoint_properties_2_.checkpointExecutionStageMask))
        return false;
    const VkExtent3D &d = device.optimal_image_transfer_granularity_properties_.optimalImageTransferGranularity;
    const VkExtent3D &p = profile.optimal_image_transfer_granularity_properties_.optimalImageTransferGranularity;
    // For granularity smaller is better, so the comparison is the reverse of a limit: a profile
    // that states 8 is met by a device with 4 and not by one with 16. Zero means that the profile
    // does not state the axis.
    if ((p.width && p.width < d.width) || (p.height && p.height < d.height) || (p.depth && p.depth < d.depth))
        return false;
    if (!GlobalPriorityMatch(device.global_priority_properties_, profile.global_priority_properties_)) return false;
    return device.query_result_status_properties_.queryResultStatusSupport ==
           profile.query_result_status_properties_.queryResultStatusSupport;
}

// Fields the profile left at zero take the device family's values.
static void CopyUnsetQueueFamilyProperties(const QueueFamilyProperties &device, QueueFamilyProperties *dest) {
    // Called for each position that OrderQueueFamilyProperties keeps, including those that no
    // profile family was given, which thereby take over the device's core values entirely. As zero
    // is the mark for unset, a zero written in the profile is replaced as well.
    VkQueueFamilyProperties &d = dest->properties_2.queueFamilyProperties;
    const VkQueueFamilyProperties &s = device.properties_2.queueFamilyProperties;
    if (d.queueFlags == 0) d.queueFlags = s.queueFlags;
    if (d.queueCount == 0) d.queueCount = s.queueCount;
    if (d.timestampValidBits == 0) d.timestampValidBits = s.timestampValidBits;
    if (d.minImageTransferGranularity.width == 0) d.minImageTransferGranularity.width = s.minImageTransferGranularity.width;
    if (d.minImageTransferGranularity.height == 0)
        d.minImageTransferGranularity.height = s.minImageTransferGranularity.height;
    if (d.minImageTransferGranularity.depth == 0) d.minImageTransferGranularity.depth = s.minImageTransferGranularity.depth;
    VkExtent3D &g = dest->optimal_image_transfer_granularity_properties_.optimalImageTransferGranularity;
    const VkExtent3D &sg = device.optimal_image_transfer_granularity_properties_.optimalImageTransferGranularity;
    // Each axis is filled by itself: a profile with (8, 0, 0) on a device with (4, 4, 1) ends up
    // with (8, 4, 1).
    if (g.width == 0) g.width = sg.width;
    if (g.height == 0) g.height = sg.height;
    if (g.depth == 0) g.depth = sg.depth;
}

