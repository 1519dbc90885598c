#!/usr/bin/env python3
"""Derives caplume's default property requirements from the required-limits
chapter of the Vulkan documentation source (limits.adoc) and the registry
(vk.xml), and writes them as the tab-separated data file that the build
embeds (src/model/default_property_requirements.tsv).

    scripts/derive_default_requirements.py --limits <limits.adoc> \
        --registry third_party/vulkan/usr/share/vulkan/registry/vk.xml \
        --output src/model/default_property_requirements.tsv

Only facts are kept: for each core version or extension (the key), each
member of each property structure that the key introduces, the value every
implementation of the key must report and the condition under which it
applies. Members for which the chapter states nothing get a row without a
value (the property exists, no value is required).

How the chapter's tables are read:
- A row's keys are the versions and extensions of the `ifdef` blocks around
  it (in either table), kept where one of the key's own property structures
  has the member; a row outside any block belongs to Vulkan 1.0
  (VkPhysicalDeviceLimits). Vulkan SC blocks are left out.
- The supported value tagged with the core or no tag goes to the key; a
  value tagged Vulkan 1.4 goes to VK_VERSION_1_4 (under the bundle structure
  of the row's version when it has one); roadmap values are left out.
- The optional feature (or extension) of the limit-type table is the row's
  condition; an unsupported value other than "-" gives a second row, first,
  under the negated condition.
- Values: booleans as true/false, powers and differences evaluated, tuples
  as comma-separated lists (reals for float members), flag and enumerant
  combinations joined by " | ". The range limits whose upper end is given
  relative to their granularity are resolved with the granularity that the
  same key requires; other formulas and references to other limits stay as
  text ("2048 * samplerDescriptorSize", "VkPhysicalDeviceLimits::x").
Standard library only.
"""

import argparse
import re
import sys
import xml.etree.ElementTree as ET

ABSENT = "~"
VERSIONS = ["VK_VERSION_1_0", "VK_VERSION_1_1", "VK_VERSION_1_2", "VK_VERSION_1_3", "VK_VERSION_1_4"]
LIMIT_1_4 = "VK_VERSION_1_4"
SKIPPED_CONDITIONS = {"VKSC_VERSION_1_0"}
FLOAT_TYPES = {"float", "double"}


# ---------------------------------------------------------------------------
# Registry


class Registry:
    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.structs = {}  # name -> [(member, type, is_array)]
        self.extends = {}  # name -> structextends list
        self.alias = {}  # alias name -> struct name
        self.limittypes = {}  # (struct, member) -> the member's limittype attribute
        for t in root.find("types").findall("type"):
            if t.get("category") not in ("struct", "union") or not self._for_vulkan(t):
                continue
            name = t.get("name")
            if t.get("alias"):
                self.alias[name] = t.get("alias")
                continue
            members = []
            for m in t.findall("member"):
                if not self._for_vulkan(m):
                    continue
                mname = m.find("name").text
                if mname in ("sType", "pNext"):
                    continue
                tail = "".join(m.itertext())
                members.append((mname, m.find("type").text, "[" in tail))
                if m.get("limittype"):
                    self.limittypes[(name, mname)] = m.get("limittype")
            self.structs[name] = members
            self.extends[name] = (t.get("structextends") or "").split(",")

        # key -> names of the structures its require blocks list, in order
        self.key_types = {}
        for f in root.findall("feature"):
            if not self._for_vulkan(f):
                continue
            m = re.match(r"VK_(?:BASE_|COMPUTE_|GRAPHICS_)?VERSION_(\d+)_(\d+)$", f.get("name"))
            if not m:
                continue
            key = "VK_VERSION_%s_%s" % m.groups()
            self.key_types.setdefault(key, []).extend(self._required_types(f))
        self.extensions = []
        for e in root.find("extensions").findall("extension"):
            if "vulkan" not in (e.get("supported") or "").split(","):
                continue
            self.extensions.append(e.get("name"))
            self.key_types[e.get("name")] = self._required_types(e)

    @staticmethod
    def _for_vulkan(element):
        api = element.get("api")
        return api is None or "vulkan" in api.split(",")

    def _required_types(self, element):
        names = []
        for req in element.findall("require"):
            if not self._for_vulkan(req):
                continue
            for t in req.findall("type"):
                if t.get("name") not in names:
                    names.append(t.get("name"))
        return names

    def resolve(self, name):
        return self.alias.get(name, name)

    def members(self, name):
        return self.structs.get(self.resolve(name), [])

    def limittype(self, struct, member):
        return self.limittypes.get((self.resolve(struct), member), "")

    def member(self, struct, member):
        for m in self.members(struct):
            if m[0] == member:
                return m
        return None

    def _extending(self, key, base):
        return [n for n in self.key_types.get(key, []) if base in self.extends.get(self.resolve(n), [])]

    def property_structs(self, key):
        if key == "VK_VERSION_1_0":
            return ["VkPhysicalDeviceLimits", "VkPhysicalDeviceSparseProperties"]
        return self._extending(key, "VkPhysicalDeviceProperties2")

    def feature_structs(self, key):
        if key == "VK_VERSION_1_0":
            return ["VkPhysicalDeviceFeatures"]
        return self._extending(key, "VkPhysicalDeviceFeatures2")

    def all_feature_structs(self):
        names = [n for n in self.structs if "VkPhysicalDeviceFeatures2" in self.extends[n]]
        bundles = sorted(n for n in names if is_bundle(n))
        return ["VkPhysicalDeviceFeatures"] + bundles + [n for n in names if not is_bundle(n)]

    def all_property_structs(self):
        names = [n for n in self.structs if "VkPhysicalDeviceProperties2" in self.extends[n]]
        bundles = sorted(n for n in names if is_bundle(n))
        return ["VkPhysicalDeviceLimits"] + bundles + [n for n in names if not is_bundle(n)]


def is_bundle(name):
    return re.match(r"VkPhysicalDeviceVulkan\d\d(Features|Properties)$", name) is not None


def bundle_version(name):
    m = re.match(r"VkPhysicalDeviceVulkan(\d)(\d)(Features|Properties)$", name)
    return "VK_VERSION_%s_%s" % m.groups()[:2] if m else None


# ---------------------------------------------------------------------------
# Reading the two tables of the chapter

DIRECTIVE = re.compile(r"^(ifdef|ifndef|endif)::([A-Za-z0-9_,+]*)\[(.*)\]\s*$")
INLINE_OPEN, INLINE_MID, INLINE_CLOSE = "\x01", "\x02", "\x03"


def condition_names(text):
    return [n for n in re.split(r"[,+]", text) if n]


def split_cells(text):
    cells, current, i = [], "", 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text) and text[i + 1] == "|":
            current += "|"
            i += 2
            continue
        if text[i] == "|":
            cells.append(current)
            current = ""
        else:
            current += text[i]
        i += 1
    cells.append(current)
    return [c.strip() for c in cells[1:]]


def read_table(lines, start, columns):
    """Rows of the table whose block starts at `start`; each row is
    (names of the enclosing conditional blocks, cells)."""
    i = start
    while lines[i].strip() != "|====":
        i += 1
    i += 1
    stack, rows, current = [], [], None
    while lines[i].strip() != "|====":
        line = lines[i].rstrip("\n")
        i += 1
        d = DIRECTIVE.match(line.strip())
        if d:
            kind, names, content = d.group(1), condition_names(d.group(2)), d.group(3)
            skipped = any(n in SKIPPED_CONDITIONS for n in names)
            if kind == "endif":
                stack.pop()
                continue
            # Everything but Vulkan SC counts as present, except that the text
            # of an `ifndef` block is the general case and stays in too.
            active = kind == "ifndef" or not skipped
            if content:  # one line of text under a condition
                if not active:
                    continue
                tagged = kind == "ifdef"
                line = (INLINE_OPEN + ",".join(names) + INLINE_MID + content + INLINE_CLOSE) if tagged else content
            else:
                stack.append((active, names if kind == "ifdef" else []))
                continue
        if not all(active for active, _ in stack):
            continue
        starts_row = line.lstrip().startswith("|")
        if current is None or (starts_row and len(split_cells(current[1])) >= columns):
            current = [[n for _, names in stack for n in names], line]
            rows.append(current)
        else:
            current[1] += "\n" + line
    header = rows.pop(0)
    assert header is not None
    return [(names, split_cells(text)) for names, text in rows]


FOOTNOTE = re.compile(r"\s+\^\d+\^")


def parse_limit(cell):
    cell = FOOTNOTE.sub("", cell)
    m = re.search(r"(?:slink|sname):(\w+)::pname:(\w+)", cell)
    if m:
        return m.group(1), m.group(2)
    m = re.search(r"pname:(\w+)", cell)
    return (None, m.group(1)) if m else (None, None)


def key_of(name, registry):
    m = re.match(r"VK_(?:BASE_|COMPUTE_|GRAPHICS_)?VERSION_(\d+)_(\d+)$", name)
    if m:
        return "VK_VERSION_%s_%s" % m.groups()
    return name if name in registry.key_types else None


def keys_of(names, registry):
    keys = []
    for n in names:
        k = key_of(n, registry)
        if k and k not in keys:
            keys.append(k)
    return keys


# ---------------------------------------------------------------------------
# Conditions


class Derivation:
    def __init__(self, registry, lines):
        self.registry = registry
        self.dropped = []
        types_start = next(i for i, l in enumerate(lines) if l.startswith("[[limits-types]]"))
        required_start = next(i for i, l in enumerate(lines) if l.startswith("[[limits-required]]"))
        self.types = {}  # member -> [(keys, explicit struct, feature cell)]
        for names, cells in read_table(lines, types_start, 3):
            struct, member = parse_limit(cells[1])
            if member:
                self.types.setdefault(member, []).append((keys_of(names, registry), struct, cells[2]))
        self.required = []
        for names, cells in read_table(lines, required_start, 4):
            struct, member = parse_limit(cells[0])
            if member:
                direction = FOOTNOTE.sub("", cells[3] if len(cells) > 3 else "").strip()
                self.required.append((keys_of(names, registry), struct, member, cells[1], cells[2], direction))

    # The feature structure that holds `member` as the key sees it.
    def feature_struct(self, key, member):
        r = self.registry
        own = [s for s in r.feature_structs(key) if r.member(s, member)]
        if own:
            bundles = [s for s in own if is_bundle(r.resolve(s))]
            return (bundles or own)[0]
        for s in r.all_feature_structs():
            if r.member(s, member):
                return s
        return None

    def feature_cell(self, key, explicit, member):
        entries = [e for e in self.types.get(member, []) if e[1] in (None, explicit)]
        if not entries:
            return None
        for keys, _, cell in entries:
            if key in (keys or ["VK_VERSION_1_0"]):
                return cell
        return entries[0][2]

    def condition(self, key, explicit, member):
        """(symbols, operator) of the limit's optional feature for the key."""
        cell = self.feature_cell(key, explicit, member)
        if cell is None:
            return [], None

        # Text under an inline condition counts only for the keys it names.
        def keep(m):
            return m.group(2) if key in keys_of(m.group(1).split(","), self.registry) else ""

        cell = re.sub(INLINE_OPEN + "([^" + INLINE_MID + "]*)" + INLINE_MID + "([^" + INLINE_CLOSE + "]*)" + INLINE_CLOSE,
                      keep, cell)
        token = re.compile(
            r"<<features-\w+,\s*sname:(?P<s>\w+)::pname:(?P<sm>\w+)>>"
            r"|<<features-\w+,\s*pname:(?P<f>\w+)>>"
            r"|<<(?P<e1>VK_\w+)>>|apiext:(?P<e2>VK_\w+)"
            r"|pname:(?P<p>\w+)|Vulkan (?P<v>\d)\.(?P<vm>\d)")
        features, alternatives = [], []
        for m in token.finditer(cell):
            if m.group("s"):
                features.append("%s::%s" % (m.group("s"), m.group("sm")))
            elif m.group("f") or m.group("p"):
                name = m.group("f") or m.group("p")
                struct = self.feature_struct(key, name)
                if struct is None:
                    return None, None
                features.append("%s::%s" % (struct, name))
            elif m.group("e1") or m.group("e2"):
                alternatives.append(m.group("e1") or m.group("e2"))
            else:
                alternatives.append("VK_VERSION_%s_%s" % (m.group("v"), m.group("vm")))
        if features:
            return features, "+"
        if not alternatives:
            return [], None
        if key in alternatives:
            # A version is always there for its own requirements; an
            # extension is named, as the condition of its own limits.
            return ([], None) if key.startswith("VK_VERSION_") else ([key], None)
        return alternatives, ","

    # ---------------------------------------------------------------------
    # Values

    def convert(self, text, key, struct, member, tag_values):
        """The value text of the data file, or None when nothing is required."""
        text = FOOTNOTE.sub("", text).strip()
        text = re.sub(r"\s+", " ", text)
        if text in ("-", ""):
            return None
        info = self.registry.member(struct, member)
        real = info is not None and info[1] in FLOAT_TYPES
        bare = text.replace("ename:", "").replace("`", "").strip()
        if bare in ("VK_TRUE", "true"):
            return "true"
        if bare in ("VK_FALSE", "false"):
            return "false"
        if "VK_" in bare and "[eq]" not in bare:
            names = [n.strip(" ()") for n in bare.split("|")]
            return " | ".join(n for n in names if n)
        if bare.startswith("(") and bare.endswith(")") and "ULP" not in bare and "pname:" not in bare:
            parts = [evaluate(p) for p in bare[1:-1].split(",")]
            if all(p is not None for p in parts):
                return ", ".join(number(p, real) for p in parts)
        if re.fullmatch(r"\d+/\d+", bare):  # "1/4": the smaller is what every device reaches
            return number(min(int(x) for x in bare.split("/")), real)
        value = evaluate(bare)
        if value is not None:
            return number(value, real)
        resolved = self.resolve_relative(bare, member, tag_values, real)
        if resolved is not None:
            return resolved
        return self.formula(bare, key)

    def resolve_relative(self, text, member, tag_values, real):
        """Range ends given relative to a granularity ("64.0 - ULP")."""
        ulp_of = {
            "pointSizeRange": "pointSizeGranularity",
            "lineWidthRange": "lineWidthGranularity",
        }
        expr = text
        if member == "maxInterpolationOffset" and "ULP" in expr:
            bits = tag_values.get("subPixelInterpolationOffsetBits")
            if bits is None:
                return None
            expr = expr.replace("(1 ULP)", repr(2.0 ** -float(bits)))
        elif member in ulp_of:
            granularity = tag_values.get(ulp_of[member])
            if granularity is None:
                return None
            expr = expr.replace("pname:" + ulp_of[member], granularity).replace("ULP", granularity)
            expr = expr.strip("()")
        else:
            return None
        parts = [evaluate(p) for p in expr.split(",")]
        if any(p is None for p in parts):
            return None
        return ", ".join(number(p, real) for p in parts)

    def formula(self, text, key):
        text = text.replace("[eq]#", "").replace("#", "")
        text = text.replace("{plus}", "+").replace("{times}", "*").replace("×", "*")
        text = re.sub(r"(\d+)\^(\d+)\^?", lambda m: str(int(m.group(1)) ** int(m.group(2))), text)
        references = re.findall(r"p(?:name|text):(\w+)", text)
        if re.fullmatch(r"pname:\w+", text.strip()):
            member = references[0]
            holder = self.property_holder(key, member)
            return "%s::%s" % (holder, member) if holder else member
        text = re.sub(r"p(?:name|text):", "", text)
        text = re.sub(r"\(\s+", "(", re.sub(r"\s+\)", ")", re.sub(r"\s+", " ", text))).strip()
        return text

    def property_holder(self, key, member):
        r = self.registry
        for s in r.property_structs(key) + r.all_property_structs():
            if r.member(s, member):
                return s
        return None

    # ---------------------------------------------------------------------
    # Rows

    def supported_segments(self, cell):
        """[(value text, tags)] of a supported-limit cell."""
        cell = FOOTNOTE.sub("", cell)
        pieces = [p.strip() for p in re.split(r"\s\+\s*\n", cell)]
        merged = []
        for p in pieces:
            if merged and (merged[-1].endswith("|") or merged[-1].count("(") > merged[-1].count(")")
                           or merged[-1].count("#") % 2 == 1):
                merged[-1] += " " + p
            else:
                merged.append(p)
        out = []
        for p in merged:
            m = re.match(r"^(.*?)\s*\(((?:\{\w+\}(?:,\s*)?)+)\)$", p, re.S)
            if m:
                out.append((m.group(1), re.findall(r"\{(\w+)\}", m.group(2))))
            else:
                out.append((p, []))
        return out

    def facts(self):
        """(key, struct, member) -> [(value, depends)], and the 1.4 rows."""
        rows = {}
        upgrades = {}
        # Values per key and tag, for limits defined relative to others.
        tag_values = {}
        for keys, explicit, member, unsupported, supported, _ in self.required:
            for seg, tags in self.supported_segments(supported):
                t = "1_4" if "limit1_4" in tags else ("core" if not tags or "core" in tags else None)
                if t:
                    v = evaluate(seg.replace("ename:", "").strip())
                    if v is not None:
                        tag_values.setdefault(t, {})[member] = repr(float(v))
        for keys, explicit, member, unsupported, supported, direction in self.required:
            # The limit-type table may name more keys for the same limit
            # (blocks that share one of the row's keys).
            candidates = list(keys)
            for type_keys, _, _ in self.types.get(member, []):
                if not keys or set(type_keys) & set(keys):
                    candidates += [k for k in type_keys if k not in candidates]
            if not candidates:
                candidates = ["VK_VERSION_1_0"]
            placed = False
            for key in candidates:
                structs = self.registry.property_structs(key)
                if key.startswith("VK_VERSION_"):
                    # The bundle of a version, introduced by the next one,
                    # names some members differently from the split structures.
                    bundle = "VkPhysicalDeviceVulkan%s%sProperties" % tuple(key.split("_")[-2:])
                    structs = structs + ([bundle] if bundle not in structs else [])
                holders = [s for s in structs
                           if self.registry.member(s, member)
                           and (explicit is None or self.registry.resolve(s) == self.registry.resolve(explicit))]
                if not holders:
                    continue
                placed = True
                # The chapter's limit type says which way its value bounds the
                # device ("min": at least, "max": at most). A member whose
                # registry limit type points the other way cannot carry that
                # bound as a requirement (it would ask for the opposite), so
                # the row keeps no value.
                against = [s for s in holders if opposed(direction, self.registry.limittype(s, member))]
                for s in against:
                    self.dropped.append("%s %s.%s: the chapter bounds it %s, its registry limit type is %s"
                                        % (key, s, member, "from above" if direction == "max" else "from below",
                                           self.registry.limittype(s, member)))
                    rows.setdefault((key, s, member), []).append((None, None))
                holders = [s for s in holders if s not in against]
                if not holders:
                    continue
                symbols, operator = self.condition(key, explicit, member)
                if symbols is None:
                    self.dropped.append("%s %s: condition names an unknown feature" % (key, member))
                    continue
                depends = (operator or "").join(symbols) or None
                negated = negate(symbols, operator)
                for struct in holders:
                    entries = rows.setdefault((key, struct, member), [])
                    u = self.convert(unsupported, key, struct, member, tag_values.get("core", {}))
                    if u is not None and negated:
                        entries.append((u, negated))
                    for seg, tags in self.supported_segments(supported):
                        if tags and "core" not in tags and "limit1_4" not in tags:
                            continue  # roadmap milestones are not requirements of a version
                        if not tags or "core" in tags:
                            entries.append((self.convert(seg, key, struct, member, tag_values.get("core", {})),
                                            depends))
                if key.startswith("VK_VERSION_") and key != LIMIT_1_4:
                    bundles = [s for s in holders if is_bundle(s)]
                    for struct in bundles or holders:
                        for seg, tags in self.supported_segments(supported):
                            if "limit1_4" in tags:
                                value = self.convert(seg, LIMIT_1_4, struct, member, tag_values.get("1_4", {}))
                                upgrades.setdefault((struct, member), []).append((value, depends))
            if not placed:
                self.dropped.append("%s (%s): no property structure of %s holds it"
                                    % (member, explicit or "-", ", ".join(candidates)))
        return rows, upgrades

    def table(self):
        rows, upgrades = self.facts()
        out = []
        for key in VERSIONS:
            if key == LIMIT_1_4:
                order = ["VkPhysicalDeviceLimits"] + [s for v in VERSIONS for s in self.registry.property_structs(v)
                                                      if s != "VkPhysicalDeviceLimits"]
                for struct in order:
                    for member, _, _ in self.registry.members(struct):
                        for value, depends in upgrades.get((struct, member), []):
                            out.append((key, struct, member, value, depends))
            for struct in self.registry.property_structs(key):
                out += self.structure_rows(key, struct, rows)
        extension_keys = sorted({k for k, _, _ in rows if not k.startswith("VK_VERSION_")},
                                key=lambda n: ({"KHR": 0, "EXT": 1}.get(n.split("_")[1], 2), n))
        for key in extension_keys:
            for struct in self.registry.property_structs(key):
                if any(rows.get((key, struct, m)) for m, _, _ in self.registry.members(struct)):
                    out += self.structure_rows(key, struct, rows)
        return out

    def structure_rows(self, key, struct, rows):
        out = []
        for member, _, _ in self.registry.members(struct):
            found = rows.get((key, struct, member))
            if not found and is_bundle(struct):
                found = rows.get((bundle_version(struct), struct, member))
                if not found:
                    # A bundle repeats members of its version's split structures.
                    own = bundle_version(struct)
                    for s in self.registry.property_structs(own):
                        found = rows.get((own, s, member))
                        if found:
                            break
            for value, depends in found or [(None, None)]:
                out.append((key, struct, member, value, depends))
        return out


def opposed(direction, limittype):
    """True when the chapter's bound and the registry's limit type disagree:
    an upper bound on a member where more is better, or a lower bound on one
    where less is better."""
    first = limittype.split(",")[0]
    return (direction == "max" and first == "max") or (direction == "min" and first == "min")


def negate(symbols, operator):
    if not symbols:
        return None
    flipped = [s[1:] if s.startswith("!") else "!" + s for s in symbols]
    return ("," if operator == "+" else "+").join(flipped)


def evaluate(text):
    """A number written as digits, a real, or a power with an optional
    difference ("2^32^-1"); None for anything else."""
    text = text.strip()
    m = re.fullmatch(r"(\d+)\^(\d+)\^?\s*(?:-\s*(\d+))?", text)
    if m:
        return int(m.group(1)) ** int(m.group(2)) - int(m.group(3) or 0)
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    if re.fullmatch(r"-?\d+\.\d*", text):
        return float(text)
    m = re.fullmatch(r"(-?\d+(?:\.\d+)?)\s*-\s*(\d+(?:\.\d+)?(?:e-?\d+)?)", text)
    if m:
        return float(m.group(1)) - float(m.group(2))
    return None


def number(value, real):
    if real or isinstance(value, float):
        return repr(float(value)) if real else (repr(value) if not float(value).is_integer() else str(int(value)))
    return str(value)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--limits", required=True, help="the required-limits chapter (limits.adoc)")
    parser.add_argument("--registry", required=True, help="vk.xml")
    parser.add_argument("--output", required=True, help="the data file to write")
    args = parser.parse_args()

    registry = Registry(args.registry)
    with open(args.limits, encoding="utf-8") as f:
        lines = f.readlines()
    derivation = Derivation(registry, lines)
    table = derivation.table()
    for note in derivation.dropped:
        print("left out: " + note, file=sys.stderr)

    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write("# Default property requirements: key, structure, member, value, condition.\n")
        f.write("# Tab-separated; %s marks an absent value or condition.\n" % ABSENT)
        f.write("# Written by scripts/derive_default_requirements.py; do not edit by hand.\n")
        for key, struct, member, value, depends in table:
            fields = [key, struct, member, ABSENT if value is None else value, ABSENT if depends is None else depends]
            for field in fields:
                if "\t" in field or "\n" in field or (field == ABSENT and False):
                    raise SystemExit("field with a tab or line break: %r" % (fields,))
            f.write("\t".join(fields) + "\n")
    keys = {}
    for row in table:
        keys[row[0]] = keys.get(row[0], 0) + 1
    print("%d rows, %d keys" % (len(table), len(keys)), file=sys.stderr)


if __name__ == "__main__":
    main()
