// The interface bar's item button in a running game: the actions a hand's
// weapon allows (the n key), what the button shows for each (label, aim
// mark, cost), reloading and attacking through the button in and out of
// combat, using items in hand, and the ammunition bar.
#include "game/intface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmouse.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "screens/inven.h"
#include "support/game_session.h"
#include "support/scope_exit.h"
#include "support/temp_folder.h"
#include "platform/files/db.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "writers/interface_art.h"
#include "writers/proto_writer.h"

namespace {

constexpr int kBarTop = 379;
// The item button on the screen.
constexpr int kButtonX = 267;
constexpr int kButtonY = kBarTop + 26;
constexpr int kButtonCentreX = kButtonX + 94;
constexpr int kButtonCentreY = kButtonY + 33;

constexpr int kArtPlain = 73;
constexpr int kArtAim = 288;
constexpr int kArtAp = 289;
constexpr int kArtDigits = 290;
constexpr int kArtReload = 291;
constexpr int kArtUseOn = 294;
constexpr int kArtSingle = 43;
constexpr int kArtSwing = 44;
constexpr int kArtBurst = 40;

// Attack types of a weapon's attack nibbles.
constexpr int kSingleShot = 6;
constexpr int kBurst = 7;
constexpr int kSwing = 3;
constexpr int kCaliber = 1;

// Whether the screen shows an interface art's columns sx..sx+width-1 with
// their top left corner at (x, y) (pixels of index 0 are see-through).
bool shows_art(const std::vector<uint8_t>& shot, int art, int x, int y, int sx = 0,
               int width = -1) {
    CacheEntry* handle = nullptr;
    int w = 0;
    int h = 0;
    const unsigned char* pixels =
        art_lock_first_frame(art_fid_make(kArtInterface, art, 0, 0, 0), &handle, &w, &h);
    if (pixels == nullptr) return false;
    if (width < 0) width = w;
    bool same = true;
    for (int row = 0; row < h && same; ++row) {
        for (int column = 0; column < width; ++column) {
            const uint8_t pixel = pixels[static_cast<size_t>(row) * w + sx + column];
            if (pixel == 0) continue;
            if (shot[static_cast<size_t>(y + row) * 640 + x + column] != pixel) {
                same = false;
                break;
            }
        }
    }
    art_unlock_handle(handle);
    return same;
}

int art_width(int art) {
    return interface_art_row(art)->width;
}
int art_height(int art) {
    return interface_art_row(art)->height;
}

// What the item button shows: a label art (or the plain background), the aim
// mark and the cost digit.
struct Face {
    int label;  // kArtPlain: the plain background, nothing else
    bool aimed;
    int cost;
};

::testing::AssertionResult button_shows(const Face& face) {
    const std::vector<uint8_t> shot = GameSession::screen();
    if (face.label == kArtPlain) {
        // The left part: the item's own picture may cover the middle.
        if (shows_art(shot, kArtPlain, kButtonX, kButtonY, 0, 60)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "not the plain background";
    }
    const int marks_top = kButtonY + 60;
    if (!shows_art(shot, face.label, kButtonX + 181 - art_width(face.label), kButtonY + 7)) {
        return ::testing::AssertionFailure() << "label " << face.label << " missing";
    }
    const bool aim = shows_art(shot, kArtAim, kButtonX + 181 - art_width(kArtAim),
                               marks_top - art_height(kArtAim));
    if (aim != face.aimed) return ::testing::AssertionFailure() << "aim mark " << aim;
    if (!shows_art(shot, kArtAp, kButtonX + 7, marks_top - art_height(kArtAp))) {
        return ::testing::AssertionFailure() << "AP mark missing";
    }
    if (!shows_art(shot, kArtDigits, kButtonX + 7 + art_width(kArtAp) + 7,
                   marks_top - art_height(kArtDigits), 10 * face.cost, 10)) {
        return ::testing::AssertionFailure() << "cost " << face.cost << " not shown";
    }
    return ::testing::AssertionSuccess();
}

// The sample weapon and ammunition prototypes as a case wants them; their
// words go back when the guard ends.
class ProtoSetup {
  public:
    ProtoSetup() {
        if (proto_ptr(kSampleWeaponPid, &weapon_) != 0 || proto_ptr(kSampleAmmoPid, &ammo_) != 0) {
            weapon_ = ammo_ = nullptr;
            return;
        }
        kept_weapon_ = weapon_->item;
        kept_ammo_ = ammo_->item;
        ammo_->item.data.ammo.caliber = kCaliber;
        ammo_->item.data.ammo.quantity = 24;
    }
    ~ProtoSetup() {
        if (weapon_ == nullptr) return;
        weapon_->item = kept_weapon_;
        ammo_->item = kept_ammo_;
    }
    bool ok() const { return weapon_ != nullptr; }
    // Attack types of both modes, their costs and the magazine size.
    void weapon(int primary, int secondary, int cost, int capacity) {
        weapon_->item.common.extended_flags = primary | (secondary << 4);
        ItemWeaponData& data = weapon_->item.data.weapon;
        data.action_point_cost1 = cost;
        data.action_point_cost2 = 3;
        data.ammo_capacity = capacity;
        data.caliber = kCaliber;
        data.animation_code = 1;  // the sample critters have art for weapon 1
        data.damage_type = 0;
        data.min_strength = 0;
        data.perk = -1;
    }

  private:
    Proto* weapon_ = nullptr;
    Proto* ammo_ = nullptr;
    ItemProto kept_weapon_{};
    ItemProto kept_ammo_{};
};

// A new item of a pid in the player's pockets.
Object* pocket(Pid pid) {
    Object* item = nullptr;
    if (obj_create(&item, art_fid_make(kArtItems, 0, 0, 0, 0), pid) == -1) return nullptr;
    if (item_add(obj_dude, item, 1) != 0) return nullptr;
    Rect rect{};
    obj_take_off_map(item, &rect);
    return item;
}

// A new item of a pid in the player's current hand, with its ammunition or
// charges set.
Object* hold(Pid pid, int count) {
    Object* item = pocket(pid);
    if (item == nullptr) return nullptr;
    item->data.item.ammo_quantity = count;
    if (inven_wield(obj_dude, item, intface_get_current_hand(), 0) != 0) return nullptr;
    intface_update_items(0, -1, -1);
    return item;
}

// Takes an item out of the hand and the pockets.
void drop_all(Object* item) {
    if (item == nullptr) return;
    obj_remove_and_destroy(item);
    intface_update_items(0, -1, -1);
}

int current_action() {
    return intface_hand(intface_get_current_hand())->action;
}

bool settle(GameDriver& game) {
    game.move(320, 200);
    game.poll(3);
    return true;
}

TEST(InterfaceItemButton, ActionsAndWhatTheButtonShows) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    struct Step {
        int action;  // after one more n
        Face face;
    };
    struct Case {
        const char* name;
        int primary, secondary, cost, capacity, count;
        Face first;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // A full magazine never offers a reload; a single shot may be aimed.
        {"full single shot",
         kSingleShot,
         0,
         4,
         12,
         12,
         {kArtSingle, false, 4},
         {{2, {kArtSingle, true, 5}}, {1, {kArtSingle, false, 4}}, {2, {kArtSingle, true, 5}}}},
        {"single shot and swing, part loaded",
         kSingleShot,
         kSwing,
         4,
         12,
         3,
         {kArtSingle, false, 4},
         {{2, {kArtSingle, true, 5}},
          {3, {kArtSwing, false, 3}},
          {4, {kArtSwing, true, 4}},
          {5, {kArtReload, false, 2}},
          {1, {kArtSingle, false, 4}}}},
        // A burst cannot be aimed.
        {"burst, part loaded",
         kBurst,
         0,
         4,
         12,
         3,
         {kArtBurst, false, 4},
         {{5, {kArtReload, false, 2}}, {1, {kArtBurst, false, 4}}}},
        // A cost beyond one digit shows the plain background.
        {"ten points",
         kSingleShot,
         0,
         10,
         12,
         12,
         {kArtPlain, false, 0},
         {{2, {kArtPlain, false, 0}}}},
    };
    const int result = session.run_in_new_game([&](GameDriver& game) {
        ProtoSetup protos;
        ASSERT_TRUE(protos.ok());
        settle(game);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            protos.weapon(c.primary, c.secondary, c.cost, c.capacity);
            Object* weapon = hold(kSampleWeaponPid, c.count);
            ASSERT_NE(weapon, nullptr);
            ScopeExit drop([&] { drop_all(weapon); });
            game.poll(2);
            EXPECT_EQ(current_action(), 1);
            EXPECT_TRUE(button_shows(c.first));
            for (const Step& step : c.steps) {
                SCOPED_TRACE(step.action);
                ASSERT_TRUE(game.type('n'));
                EXPECT_TRUE(game.wait_until([&] { return current_action() == step.action; }, 50,
                                            "the action"));
                game.poll(2);
                EXPECT_TRUE(button_shows(step.face));
            }
        }

        // A weapon the player's arms cannot hold: the plain background, the
        // button off.
        protos.weapon(kSingleShot, 0, 4, 12);
        Object* weapon = hold(kSampleWeaponPid, 12);
        ASSERT_NE(weapon, nullptr);
        ScopeExit drop([&] { drop_all(weapon); });
        const int32_t results = obj_dude->data.critter.results;
        ScopeExit heal([&] { obj_dude->data.critter.results = results; });
        obj_dude->data.critter.results |= DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT;
        intface_update_items(0, -1, -1);
        game.poll(2);
        EXPECT_EQ(intface_hand(intface_get_current_hand())->blocked, 1);
        EXPECT_TRUE(button_shows({kArtPlain, false, 0}));
        game.click(kButtonCentreX, kButtonCentreY);
        game.poll(3);
        EXPECT_FALSE(combat_is_running()) << "the disabled button does nothing";
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// Reloading and attacking through the button: outside combat a reload is
// free and an attack starts combat; in combat a reload costs its points and
// is refused without them.
TEST(InterfaceItemButton, ReloadAndAttack) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        ProtoSetup protos;
        ASSERT_TRUE(protos.ok());
        protos.weapon(kSingleShot, 0, 4, 12);
        settle(game);
        Object* weapon = hold(kSampleWeaponPid, 3);
        ASSERT_NE(weapon, nullptr);
        ScopeExit drop([&] { drop_all(weapon); });

        // Nothing to load: the reload stays chosen.
        ASSERT_TRUE(game.type('n'));
        ASSERT_TRUE(game.type('n'));
        game.poll(2);
        ASSERT_EQ(current_action(), 5);
        game.click(kButtonCentreX, kButtonCentreY);
        game.poll(3);
        EXPECT_EQ(item_ammo_count(weapon), 3);
        EXPECT_EQ(current_action(), 5);
        EXPECT_EQ(intface_reload_weapon(), -1);

        // From a pack of 24: the magazine fills and the attack comes back.
        Object* pack = pocket(kSampleAmmoPid);
        ASSERT_NE(pack, nullptr);
        ScopeExit drop_pack([&] { drop_all(pack); });
        pack->data.item.ammo_quantity = 24;
        game.click(kButtonCentreX, kButtonCentreY);
        EXPECT_TRUE(
            game.wait_until([&] { return item_ammo_count(weapon) == 12; }, 50, "the reload"));
        EXPECT_EQ(pack->data.item.ammo_quantity, 15);
        EXPECT_EQ(current_action(), 1);
        EXPECT_FALSE(combat_is_running()) << "a reload outside combat is only a reload";

        // The attack: the attack mode, and combat begins.
        game.click(kButtonCentreX, kButtonCentreY);
        ASSERT_TRUE(game.wait_until(
            [] { return combat_is_running() && combat_current_combatant() == obj_dude; }, 20000,
            "the player's turn"));
        EXPECT_EQ(gmouse_get_mode(), kMouseModeAttack);

        // In combat a reload costs 2 points.
        item_ammo_set_count(weapon, 3);
        intface_update_items(0, -1, -1);
        ASSERT_TRUE(game.type('n'));
        ASSERT_TRUE(game.type('n'));
        game.poll(2);
        ASSERT_EQ(current_action(), 5);
        obj_dude->data.critter.ap = 1;
        game.click(kButtonCentreX, kButtonCentreY);
        game.poll(3);
        EXPECT_EQ(item_ammo_count(weapon), 3) << "one point is not enough";
        EXPECT_EQ(obj_dude->data.critter.ap, 1);
        obj_dude->data.critter.ap = 5;
        game.click(kButtonCentreX, kButtonCentreY);
        EXPECT_TRUE(
            game.wait_until([&] { return item_ammo_count(weapon) == 12; }, 50, "the reload"));
        EXPECT_EQ(obj_dude->data.critter.ap, 3);
        EXPECT_EQ(pack->data.item.ammo_quantity, 6);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// Items that are not weapons: one used on something puts the mouse into the
// use-on mode; one that is neither used nor used on shows the plain button.
TEST(InterfaceItemButton, ItemsInHand) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        settle(game);
        Object* drug = hold(kSampleDrugPid, 0);
        ASSERT_NE(drug, nullptr);
        {
            ScopeExit drop([&] { drop_all(drug); });
            game.poll(2);
            EXPECT_EQ(current_action(), 0);
            EXPECT_TRUE(button_shows({kArtUseOn, false, 2}));
            game.click(kButtonCentreX, kButtonCentreY);
            EXPECT_TRUE(game.wait_until([] { return gmouse_get_mode() == kMouseModeUseOn; }, 50,
                                        "the use-on mode"));
            EXPECT_EQ(gmouse_get_cursor(), kCursorUseOn);
            // Changing hands leaves the use-on mode.
            intface_toggle_hand(0);
            EXPECT_EQ(gmouse_get_mode(), kMouseModeMove);
            intface_toggle_hand(0);
        }
        Object* key = hold(kSampleKeyPid, 0);
        ASSERT_NE(key, nullptr);
        ScopeExit drop([&] { drop_all(key); });
        game.poll(2);
        EXPECT_TRUE(button_shows({kArtPlain, false, 0}));
        game.click(kButtonCentreX, kButtonCentreY);
        game.poll(3);
        EXPECT_EQ(gmouse_get_mode(), kMouseModeMove);
        EXPECT_FALSE(combat_is_running());

        // The b key changes hands as an animation; the bar and the mouse come
        // back when it has played.
        const int hand = intface_get_current_hand();
        ASSERT_TRUE(game.type('b'));
        EXPECT_TRUE(game.wait_until(
            [&] {
                game.advance(20);
                return intface_get_current_hand() != hand && intface_is_enabled() &&
                       gmouse_is_enabled();
            },
            200, "the hand change"));
        EXPECT_EQ(gmouse_get_cursor(), kCursorMap);
        EXPECT_EQ(current_action(), 1) << "the empty hand attacks";
        EXPECT_FALSE(button_shows({kArtPlain, false, 0}));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// The ammunition bar: the lit part of column 463 follows the magazine or the
// charges, in even heights, never past its 70 pixels.
TEST(InterfaceItemButton, AmmunitionBar) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    struct Case {
        Pid pid;
        int count;
        int lit;
    };
    const Case cases[] = {
        {kSampleWeaponPid, 3, 16},                                // 3 of 12: 17, lowered to even
        {kSampleWeaponPid, 12, 70}, {kSampleWeaponPid, 40, 70},   // more than the magazine holds
        {kSampleWeaponPid, 0, 0},   {kSampleMiscItemPid, 2, 28},  // 2 of 5 charges
        {kSampleMiscItemPid, 0, 0}, {kSampleDrugPid, 3, 0},       // neither
    };
    const int result = session.run_in_new_game([&](GameDriver& game) {
        ProtoSetup protos;
        ASSERT_TRUE(protos.ok());
        protos.weapon(kSingleShot, 0, 4, 12);
        settle(game);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.pid) + " " + std::to_string(c.count));
            Object* item = hold(c.pid, c.count);
            ASSERT_NE(item, nullptr);
            ScopeExit drop([&] { drop_all(item); });
            game.poll(2);
            const std::vector<uint8_t> shot = GameSession::screen();
            std::string column;
            std::string wanted;
            for (int row = 0; row < 70; ++row) {
                const uint8_t pixel = shot[static_cast<size_t>(kBarTop + 26 + row) * 640 + 463];
                column += pixel == 196 ? '#' : pixel == 14 ? '.' : '?';
                const int into = row - (70 - c.lit);
                wanted += into >= 0 && into % 2 == 0 ? '#' : '.';
            }
            EXPECT_EQ(column, wanted);
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// The bar's saved state names the current hand; a saved game with any other
// hand than 0 or 1 is refused and changes nothing.
// Once the combat panel has closed, the bar shows its own picture where the
// panel was.
TEST(InterfaceCombatPanel, ClosedItLeavesTheBarAsItWas) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        settle(game);
        for (const int animate : {0, 1}) {
            SCOPED_TRACE(animate);
            game.run_on_engine([animate] {
                intface_begin_combat_panel(animate);
                intface_end_combat_panel(animate);
            });
            ASSERT_TRUE(game.wait_until([] { return !intface_combat_panel_is_open(); }, 200, "the panel closed"));
            for (int n = 0; n < 20; ++n) {
                game.advance(100);
                game.poll();
            }
            const std::vector<uint8_t> screen = GameDriver::screen();
            ASSERT_GE(screen.size(), 640u * 480u);
            CacheEntry* handle = nullptr;
            int width = 0;
            int height = 0;
            const unsigned char* bar =
                art_lock_first_frame(art_fid_make(kArtInterface, 16, 0, 0, 0), &handle, &width, &height);
            ASSERT_NE(bar, nullptr);
            int differ = 0;
            for (int y = 38; y < 38 + 58 && y < height; ++y) {
                for (int x = 580; x < 580 + 57 && x < width; ++x) {
                    differ += screen[static_cast<size_t>(379 + y) * 640 + x] != bar[y * width + x];
                }
            }
            art_unlock_handle(handle);
            EXPECT_EQ(differ, 0);
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

TEST(InterfaceSavedState, OnlyHandZeroOrOneLoads) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        settle(game);
        TempFolder folder;
        const std::string saved = folder.at("bar.sav");
        File* out = db_open(saved.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(intface_save(out), 0);
        db_close(out);
        std::vector<unsigned char> bytes = folder.read("bar.sav");
        ASSERT_EQ(bytes.size(), 16u);
        const int hand = intface_get_current_hand();

        const auto load_with_hand = [&](int32_t value) {
            std::vector<unsigned char> changed = bytes;
            for (int k = 0; k < 4; ++k) changed[8 + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
            folder.write("hand.sav", changed);
            File* in = db_open(folder.at("hand.sav").c_str(), "rb");
            const int loaded = intface_load(in);
            db_close(in);
            return loaded;
        };
        for (int32_t bad : {-1, 2, 0x10000}) {
            SCOPED_TRACE(bad);
            EXPECT_EQ(load_with_hand(bad), -1);
            EXPECT_EQ(intface_get_current_hand(), hand);
            EXPECT_TRUE(session.log_has("intface_load: bad current hand " + std::to_string(bad)));
        }
        EXPECT_EQ(load_with_hand(1 - hand), 0);
        EXPECT_EQ(intface_get_current_hand(), 1 - hand);
        EXPECT_EQ(load_with_hand(hand), 0);
        EXPECT_EQ(intface_get_current_hand(), hand);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
