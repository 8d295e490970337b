#include "world/light.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rules/perk.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

constexpr int kLightRectWidth[kLightMaxRadius + 1] = {96, 160, 224, 288, 352, 416, 480, 544, 608};
constexpr int kLightRectHeight[kLightMaxRadius + 1] = {42, 74, 106, 138, 170, 202, 234, 266, 298};
constexpr int32_t kAmbientPerRank = 13107;
constexpr int kPerkAmbientLight = 9;

int32_t light_map[kElevationCount][kTileGridSize];
int32_t ambient = kLightFull;
int offsets[2][6][kLightPositions];
bool offsets_built = false;

bool in_range(int elevation, int tile) {
    return elevation >= 0 && elevation < kElevationCount && tile >= 0 && tile < kTileGridSize;
}

// ------------------------------------------------------------ shadow rules
//
// When a position of a sextant lies in shadow, from the shadow flags of nearer
// positions: Sk of this sextant, Xk of the next sextant clockwise. One row per
// position, in the words of the rule; each row is read once into steps that
// decide the position for all six sextants together.
struct ShadowRow {
    int l;
    int m;
    const char* rule;  // empty: never shadowed
};

constexpr ShadowRow kShadowRows[kLightPositions] = {
    {0, 1, ""},
    {0, 2, "S0"},
    {0, 3, "S1"},
    {0, 4, "S2"},
    {0, 5, "S3"},
    {0, 6, "S4"},
    {0, 7, "S5"},
    {0, 8, "S6"},
    {1, 1, "X0 and S0"},
    {1, 2, "S8 and S1"},
    {1, 3, "S9 and S2"},
    {1, 4, "S10 and S3"},
    {1, 5, "S11 and S4"},
    {1, 6, "S12 and S5"},
    {1, 7, "S13 and S6"},
    {2, 1, "X1 and S8"},
    {2, 2, "(S15 and S9) or S8"},
    {2, 3, "((S16 or S8) and (S10 or S9)) or ((S15 or S10) and S9)"},
    {2, 4, "((S11 or S0 or S9 or S10) and S17) or (S16 and S10) or S9"},
    {2, 5, "((S17 or S18) and S11) or (S12 and S18) or S10 or S9"},
    {2, 6, "((S12 or S2 or S11) and (S9 or S8)) or ((S19 or S18 or S17 or S16) and S11) or S10"},
    {3, 1, "(X2 and S15) or (X1 and S8)"},
    {3, 2, "(S16 and (S21 or S15)) or (S15 and (S9 or S21)) or ((X1 or S15 or S21) and S8)"},
    {3, 3, "(S22 and S17) or (S15 and S9) or S16 or S3"},
    {3, 4,
     "((S10 or S0 or S18 or S17 or S9) and S16) or ((S22 or S15 or S23) and S17) or "
     "((S23 or S16 or S15) and S9) or (S18 and S23) or S8"},
    {3, 5,
     "((S15 or S24 or S23 or S16 or S8) and S9) or ((S19 or S0) and S24) or "
     "((S24 or S23 or S16 or S8) and S18) or ((S24 or S17 or S16 or S8) and S10) or "
     "(S1 and S8) or S17"},
    {4, 1, "(X3 and S21) or (X2 and S15) or (X1 and S8)"},
    {4, 2, "((X0 or S26 or S21 or S15) and S22) or ((S16 or S8) and S21) or (X1 and S8) or S15"},
    {4, 3,
     "((X0 or S21 or S27 or S22) and S16) or ((S23 or S16 or S9) and S15) or "
     "((S17 or S9 or S23) and S22) or (S27 and S23) or S8"},
    {4, 4, "(S28 and S24) or (S22 and S17) or (S15 and S9) or S23 or S16 or S8"},
    {5, 1, "(X4 and S26) or (X3 and S21) or (X2 and S15) or (X1 and S8)"},
    {5, 2, "((S22 or S8 or S27) and S26) or (X1 and S8) or (S30 and S27) or S21 or S15"},
    {5, 3,
     "((S9 or S28 or S23 or S16 or S8) and S15) or ((S31 or S0) and S28) or "
     "((S28 or S23 or S16 or S8) and S27) or ((S28 or S16 or S8) and S21) or (X1 and S8) or S22"},
    {6, 1, "(X5 and S30) or (X4 and S26) or (X3 and S21) or (X2 and S15) or (X1 and S8)"},
    {6, 2, "((X2 or S30 or S26) and (S15 or S8)) or ((S31 or S27 or S22 or S16) and S26) or S21"},
    {7, 1, "(S33 and X6) or (X5 and S30) or (X4 and S26) or (X3 and S21) or (X2 and S15) or (X1 and S8)"},
};

// A rule evaluated for the six sextants at once: the shadow flags of a
// position are a 6-bit mask (bit d for sextant d), Sk is the mask of position
// k and Xk that mask turned by one sextant (bit d taken from bit d + 1). Each
// rule is read once into postfix steps over such masks.
enum class Op : uint8_t { S, X, And, Or };
struct Step {
    Op op;
    uint8_t k;
};
using Program = std::vector<Step>;

// Recursive-descent reader of a rule: expr := term {"or" term};
// term := factor {"and" factor}; factor := Sk | Xk | "(" expr ")".
class RuleReader {
  public:
    RuleReader(const char* text, Program* out) : p_(text), out_(out) {}
    void expr() {
        term();
        while (word("or")) {
            term();
            out_->push_back({Op::Or, 0});
        }
    }

  private:
    void blanks() {
        while (*p_ == ' ') ++p_;
    }
    bool word(const char* w) {
        blanks();
        const size_t n = std::strlen(w);
        if (std::strncmp(p_, w, n) != 0) return false;
        p_ += n;
        return true;
    }
    void term() {
        factor();
        while (word("and")) {
            factor();
            out_->push_back({Op::And, 0});
        }
    }
    void factor() {
        blanks();
        if (*p_ == '(') {
            ++p_;
            expr();
            blanks();
            if (*p_ == ')') ++p_;
            return;
        }
        const bool next_sextant = *p_ == 'X';
        ++p_;
        int k = 0;
        while (*p_ >= '0' && *p_ <= '9') k = k * 10 + (*p_++ - '0');
        out_->push_back({next_sextant ? Op::X : Op::S, static_cast<uint8_t>(k)});
    }

    const char* p_;
    Program* out_;
};

struct ShadowTable {
    Program rules[kLightPositions];
    uint64_t reads[kLightPositions];  // bit k: the rule reads position k
    int distance[kLightPositions];
};

const ShadowTable& shadow_table() {
    static const ShadowTable table = [] {
        ShadowTable t;
        for (int p = 0; p < kLightPositions; ++p) {
            t.distance[p] = kShadowRows[p].l + kShadowRows[p].m;
            if (kShadowRows[p].rule[0] != '\0') RuleReader(kShadowRows[p].rule, &t.rules[p]).expr();
            t.reads[p] = 0;
            for (const Step& step : t.rules[p]) {
                if (step.op == Op::S || step.op == Op::X) t.reads[p] |= uint64_t{1} << step.k;
            }
        }
        return t;
    }();
    return table;
}

// The sextants in which a position lies in shadow, from the masks of the
// nearer positions.
uint8_t shadowed(const Program& rule, const uint8_t* masks) {
    uint8_t stack[kLightPositions];
    int top = 0;
    for (const Step& step : rule) {
        switch (step.op) {
            case Op::S:
                stack[top++] = masks[step.k];
                break;
            case Op::X: {
                const uint8_t m = masks[step.k];
                stack[top++] = static_cast<uint8_t>(((m >> 1) | (m << 5)) & 0x3F);
                break;
            }
            case Op::And:
                --top;
                stack[top - 1] &= stack[top];
                break;
            case Op::Or:
                --top;
                stack[top - 1] |= stack[top];
                break;
        }
    }
    return top > 0 ? stack[0] : 0;
}

// Whether a hex holding an upright wall with extended flags e receives the
// light in sextant d at position p.
bool wall_lets_light(int32_t e, int d, int p) {
    const uint32_t u = static_cast<uint32_t>(e);
    if (u & (0x40000000u | 0x08000000u)) {
        return d == 4 || d == 5 || (d == 0 && p <= 7) || (d == 3 && p >= 16);
    }
    if (u & 0x10000000u) return d == 0 || d == 5;
    if (u & 0x20000000u) return d == 0 || d == 1 || d == 4 || d == 5 || (d == 3 && p >= 16);
    return d == 0 || d == 1 || (d == 5 && p >= 8);
}

int32_t wall_extended_flags(const Object* obj) {
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1 || proto == nullptr) return 0;
    return proto->common.extended_flags;
}

void join(Rect* into, const Rect& r, bool* any) {
    if (!*any) {
        *into = r;
        *any = true;
    } else {
        rect_union(into, &r, into);
    }
}

}  // namespace

// ---------------------------------------------------------------- light map

int32_t light_get_tile(int elevation, int tile) {
    if (!in_range(elevation, tile)) return 0;
    return std::min(light_map[elevation][tile], kLightFull);
}

int32_t light_get_tile_raw(int elevation, int tile) {
    if (!in_range(elevation, tile)) return 0;
    return light_map[elevation][tile];
}

void light_add_tile(int elevation, int tile, int32_t amount) {
    if (!in_range(elevation, tile)) return;
    light_map[elevation][tile] += amount;
}

void light_subtract_tile(int elevation, int tile, int32_t amount) {
    if (!in_range(elevation, tile)) return;
    light_map[elevation][tile] -= amount;
}

void light_reset() {
    for (auto& elevation : light_map) std::fill(std::begin(elevation), std::end(elevation), kLightResetLevel);
}

int32_t light_ambient_level() {
    return ambient;
}

void light_ambient_set(int32_t level, bool redraw) {
    const int rank = obj_dude != nullptr ? perk_get_rank(obj_dude, kPerkAmbientLight) : 0;
    const int64_t raised = int64_t{level} + int64_t{kAmbientPerRank} * rank;
    const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(raised, kLightAmbientMin, kLightFull));
    const bool changed = clamped != ambient;
    ambient = clamped;
    if (redraw && changed) tile_redraw_all();
}

// ---------------------------------------------------------- offset table

void light_build_offsets() {
    // A hex of each column parity far enough from the edges for every step.
    const int bases[2] = {100 * kTileGridWidth + 100, 100 * kTileGridWidth + 101};
    for (int parity = 0; parity < 2; ++parity) {
        const int base = bases[parity];
        for (int d = 0; d < 6; ++d) {
            for (int p = 0; p < kLightPositions; ++p) {
                const int l = kShadowRows[p].l;
                const int m = kShadowRows[p].m;
                const int tile = tile_step(tile_step(base, (d + 1) % 6, l), d, m);
                offsets[parity][d][p] = tile - base;
            }
        }
    }
    offsets_built = true;
}

int light_position_offset(int parity, int sextant, int position) {
    if (parity < 0 || parity > 1 || sextant < 0 || sextant > 5 || position < 0 ||
        position >= kLightPositions) {
        return 0;
    }
    return offsets[parity][sextant][position];
}

// ---------------------------------------------------------------- objects

namespace {

bool spreads_light(const Object* obj) {
    return obj != nullptr && (obj->flags & (OBJECT_HIDDEN | OBJECT_LIGHTING)) == OBJECT_LIGHTING &&
           obj->light_intensity > 0 && obj->tile >= 0 && obj->tile < kTileGridSize;
}

// One object's light on its way out from its hex.
struct Spread {
    int origin;
    int elevation;
    int radius;
    int32_t intensity;
    int32_t sign;
    int32_t* levels;  // null: another elevation, whose levels go nowhere
};

// Starts the spreading of an object that has light to spread: its radius and
// intensity are clamped into the ranges the spreading needs, and its own hex
// gets (or loses) the full intensity. False when it has none.
bool start_spread(Object* obj, bool remove, Spread* out) {
    if (!spreads_light(obj)) return false;
    if (!offsets_built) light_build_offsets();
    obj->light_radius = std::clamp(obj->light_radius, 0, kLightMaxRadius);
    obj->light_intensity = std::min(obj->light_intensity, kLightFull);
    const int elevation = obj->elevation;
    Spread& s = *out;
    s.origin = obj->tile;
    s.elevation = elevation;
    s.radius = obj->light_radius;
    s.intensity = obj->light_intensity;
    s.sign = remove ? -1 : 1;
    s.levels = elevation >= 0 && elevation < kElevationCount ? light_map[elevation] : nullptr;
    if (s.levels != nullptr) s.levels[s.origin] += s.sign * s.intensity;
    return true;
}

// The objects of a list that light at an elevation meets, in order: those
// of that elevation that are not hidden, up to the first that does not let
// light through (which is met too).
template <typename Visit>
void objects_met(ObjectListNode* head, int elevation, Visit&& visit) {
    for (ObjectListNode* node = head; node != nullptr; node = node->next) {
        Object* other = node->obj;
        if (other->flags & OBJECT_HIDDEN) continue;
        if (other->elevation > elevation) break;
        if (other->elevation < elevation) continue;
        visit(other);
        if ((other->flags & OBJECT_LIGHT_THRU) == 0) break;
    }
}

// What the objects of a hex do to light reaching them at position p of
// sextant d: whether the hex is lit and whether it casts a shadow on the
// positions behind it. meet sees every object met.
template <typename Meet>
void meet_hex(int hex, int elevation, int d, int p, bool* lit, bool* shadow, Meet&& meet) {
    objects_met(obj_tile_list(hex), elevation, [&](Object* other) {
        meet(other);
        const bool blocks = (other->flags & OBJECT_LIGHT_THRU) == 0;
        if (blocks) *shadow = true;
        if (obj_art_type(other) == kArtWalls) {
            if ((other->flags & OBJECT_FLAT) == 0) *lit = wall_lets_light(wall_extended_flags(other), d, p);
        } else if (blocks && d >= 1 && d <= 3) {
            *lit = false;
        }
    });
}

// Spreads a started light over the positions within its radius. probe(hex,
// d, p, &lit, &shadow) says what the hex does to the light; both start at
// lit and without shadow. Positions are decided in order, so a shadow rule
// reads only nearer positions.
template <typename Probe>
void spread(const Spread& s, Probe&& probe) {
    const int32_t step = (s.intensity - kLightResetLevel) / (s.radius + 1);
    const ShadowTable& table = shadow_table();
    const int (&offset)[6][kLightPositions] = offsets[s.origin % kTileGridWidth & 1];
    // Shadow flags of each position: bit d for sextant d; bit p of cast is
    // set when position p holds any.
    uint8_t masks[kLightPositions] = {};
    uint64_t cast = 0;

    for (int p = 0; p < kLightPositions; ++p) {
        const int distance = table.distance[p];
        if (distance > s.radius) continue;
        const int32_t level = s.sign * (s.intensity - distance * step);
        // A rule only ands and ors the flags it reads: with none of them
        // set nothing is in shadow.
        uint8_t mask = (cast & table.reads[p]) != 0 ? shadowed(table.rules[p], masks) : 0;
        for (int d = 0; d < 6; ++d) {
            const uint8_t bit = static_cast<uint8_t>(1u << d);
            if (mask & bit) continue;
            const int hex = s.origin + offset[d][p];
            if (hex < 0 || hex >= kTileGridSize) continue;
            bool lit = true;
            bool shadow = false;
            probe(hex, d, p, &lit, &shadow);
            if (lit && s.levels != nullptr) s.levels[hex] += level;
            if (shadow) mask |= bit;
        }
        masks[p] = mask;
        if (mask != 0) cast |= uint64_t{1} << p;
    }
}

// The rebuild of the whole map reads every list once before any light
// spreads, into a code per hex and elevation of what the objects met there
// do to light, so that the spreading need not walk the lists again. Only
// upright walls, whose effect hangs on the sextant and position, send the
// spreading back to the list. Codes are kept only for the marked hexes.
constexpr uint8_t kHexShadow = 1;  // casts a shadow
constexpr uint8_t kHexDark = 2;    // lit only from sextants 0, 4 and 5
constexpr uint8_t kHexWalls = 4;   // holds an upright wall the light meets
constexpr int kHexWords = (kTileGridSize + 63) / 64;

uint64_t hex_marked[kElevationCount][kHexWords];
uint8_t hex_codes[kElevationCount][kTileGridSize];
std::vector<Object*> lights;

uint8_t hex_code(ObjectListNode* head, int elevation) {
    uint8_t code = 0;
    objects_met(head, elevation, [&](const Object* other) {
        const bool blocks = (other->flags & OBJECT_LIGHT_THRU) == 0;
        if (blocks) code |= kHexShadow;
        if (obj_art_type(other) == kArtWalls) {
            if ((other->flags & OBJECT_FLAT) == 0) code |= kHexWalls;
        } else if (blocks) {
            code |= kHexDark;
        }
    });
    return code;
}

// Reads every list: the objects with light to spread, in list order, and
// the codes of the hexes.
void read_lists() {
    lights.clear();
    std::memset(hex_marked, 0, sizeof(hex_marked));
    for (int tile = obj_next_listed_tile(0); tile != -1; tile = obj_next_listed_tile(tile + 1)) {
        ObjectListNode* const head = obj_tile_list(tile);
        for (ObjectListNode* node = head; node != nullptr; node = node->next) {
            if (spreads_light(node->obj)) lights.push_back(node->obj);
        }
        for (int e = 0; e < kElevationCount; ++e) {
            const uint8_t code = hex_code(head, e);
            if (code == 0) continue;
            hex_codes[e][tile] = code;
            hex_marked[e][tile >> 6] |= uint64_t{1} << (tile & 63);
        }
    }
}

}  // namespace

int obj_adjust_light(Object* obj, bool remove, Rect* rect) {
    Spread s{};
    if (!start_spread(obj, remove, &s)) return -1;

    // The area touched is only gathered for a caller that wants it.
    Rect local{};
    bool any = false;
    if (rect != nullptr) {
        Rect own{};
        obj_screen_rect(obj, &own);
        join(&local, own, &any);
    }
    spread(s, [&](int hex, int d, int p, bool* lit, bool* shadow) {
        meet_hex(hex, s.elevation, d, p, lit, shadow, [&](Object* other) {
            if (rect == nullptr) return;
            Rect r{};
            obj_screen_rect(other, &r);
            join(&local, r, &any);
        });
    });

    if (rect != nullptr) {
        int x = 0;
        int y = 0;
        tile_to_screen(s.origin, &x, &y, s.elevation);
        const int w = kLightRectWidth[s.radius];
        const int h = kLightRectHeight[s.radius];
        Rect area{x - w / 2 + 16, y - h / 2 + 8, 0, 0};
        area.x1 = area.x0 + w;
        area.y1 = area.y0 + h;
        rect_union(&area, &local, rect);
    }
    return 0;
}

void obj_relight_all() {
    light_reset();
    read_lists();
    const auto meet_nothing = [](const Object*) {};
    for (Object* obj : lights) {
        Spread s{};
        if (!start_spread(obj, false, &s)) continue;
        if (s.levels == nullptr) {
            spread(s, [&](int hex, int d, int p, bool* lit, bool* shadow) {
                meet_hex(hex, s.elevation, d, p, lit, shadow, meet_nothing);
            });
            continue;
        }
        const uint64_t* const marked = hex_marked[s.elevation];
        const uint8_t* const codes = hex_codes[s.elevation];
        spread(s, [&](int hex, int d, int p, bool* lit, bool* shadow) {
            if ((marked[hex >> 6] >> (hex & 63) & 1) == 0) return;
            const uint8_t code = codes[hex];
            if (code & kHexWalls) {
                meet_hex(hex, s.elevation, d, p, lit, shadow, meet_nothing);
                return;
            }
            *shadow = (code & kHexShadow) != 0;
            *lit = (code & kHexDark) == 0 || d == 0 || d >= 4;
        });
    }
}
