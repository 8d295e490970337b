// Attacks, explosions and walk-and-do actions played through the animation
// sequencer until their last step, on the rules' small world.
#include "rules/action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/display.h"
#include "game/intface.h"
#include "platform/files/config.h"
#include "platform/host/host_clock.h"
#include "rules/attack.h"
#include "rules/attack_flow.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/stat.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "support/scope_exit.h"
#include "support/rules_world.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

constexpr Pid kPistol = 0x00000014;
constexpr Pid kAmmo = 0x00000017;
constexpr Pid kBullet = kSampleMarkerPid;
constexpr Pid kPidFlare = 79;
constexpr Pid kPidFlareLit = 205;
// The tile at row 100 and column 100 of a grid 200 tiles wide, number 20100, which leaves plenty
// of room on every side for the critters and walks below.
constexpr int kCentre = 100 * 200 + 100;
constexpr Pid kCharge = 51;  // a small explosive

// Puts the player in the middle of the small world with known points and no attack in progress, on
// a clock that moves only when a test advances it. A test starts an action, checks what holds
// while it is pending, calls run() and then checks the outcome. The player, the combat state and
// the configuration outlive a test, so SetUp saves or resets what the tests change and TearDown
// puts it back.
class Action : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules_.ok());
        host_clock_set_manual(true);
        host_clock_set(100000);
        anim_init();
        // Combat is started only if its messages are not loaded yet, and combat_loaded_ remembers
        // that, so TearDown ends only what this fixture began.
        if (combat_message_list()->count == 0) {
            ASSERT_EQ(combat_init(), 0);
            combat_loaded_ = true;
        }
        saved_flags_ = combat_flags;
        combat_flags = COMBAT_PLAYER_MAY_ACT;
        // The counter and the pending attack are cleared together; a leftover from an earlier test
        // would otherwise look like an attack still in progress.
        combat_pending_animations = 0;
        combat_attack_clear_pending();
        config_get_int(&game_config, "preferences", "violence_level", &saved_violence_);
        // The stats are reset first, because the hit points two lines down are taken from the
        // maximum they yield.
        RulesWorld::reset_block(obj_dude, 5);
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        obj_dude->data.critter.results = 0;
        obj_dude->data.critter.ap = 10;
        obj_move_to_tile(obj_dude, kCentre, 0, nullptr);
        // Rotation 1 faces the direction in which critter_at places its critters by default.
        obj_set_rotation(obj_dude, 1, nullptr);
    }
    void TearDown() override {
        // Sequences are dropped before the objects below are destroyed, so that none is left
        // pointing at one of them.
        anim_reset();
        Inventory& held = obj_dude->inventory;
        for (int i = 0; i < held.length; ++i) obj_destroy(held.items[i].item, nullptr);
        // The items are gone but their slots still hold the old pointers; setting the length to
        // zero keeps them from being used again.
        held.length = 0;
        obj_dude->data.critter.results = 0;
        // The pistol test gives the player art with a weapon in hand, so the unarmed figure is
        // restored here.
        obj_dude->fid = art_fid_make(kArtCritters, 0, 0, 0, 1);
        combat_flags = saved_flags_;
        combat_pending_animations = 0;
        combat_attack_clear_pending();
        config_set_int(&game_config, "preferences", "violence_level", saved_violence_);
        if (combat_loaded_) combat_shutdown();
        host_clock_set_manual(false);
    }
    // Places a critter on another team the given number of hexes from the player. Adding 3 modulo
    // 6 turns it round to face him: in direction 1 it looks towards 4.
    Object* critter_at(int hexes, int direction = 1) {
        Object* c = rules_.critter();
        c->data.critter.team = 1;
        obj_move_to_tile(c, tile_step(kCentre, direction, hexes), 0, nullptr);
        obj_set_rotation(c, (direction + 3) % 6, nullptr);
        return c;
    }
    // Runs the sequencer until nothing plays (at most `ticks` frames).
    void run(int ticks = 400) {
        // Both conditions are needed, since a slide can still be moving when no sequence is in
        // use. The limit keeps an action that never finishes from hanging the test, and the checks
        // that follow then fail instead. Each frame advances the clock by 100 ms, so 400 frames
        // cover 40 seconds.
        for (int i = 0; i < ticks && (busy() || anim_slide_count() > 0); ++i) {
            host_clock_advance(100);
            anim_tick();
        }
    }
    static bool busy() {
        for (int i = 0; i < kAnimSequenceMax; ++i) {
            if (anim_sequence(i)->current != kAnimSlotFree) return true;
        }
        return false;
    }
    // Counts objects with misc art that stand on a tile. Projectiles and explosion effects use
    // such art, so the count tells whether they have appeared and whether they were removed.
    static int misc_objects() {
        int n = 0;
        for (Object* o = obj_iter_all_first(); o != nullptr; o = obj_iter_all_next()) {
            n += obj_art_type(o) == kArtMisc && o->tile != -1;
        }
        return n;
    }
    void violence(int level) { config_set_int(&game_config, "preferences", "violence_level", level); }

    RulesWorld rules_;
    bool combat_loaded_ = false;
    int32_t saved_flags_ = 0;
    int saved_violence_ = 3;
};

// A punch on the neighbour: the sequence counts as a pending attack while it
// plays, and the damage lands when it ends.
TEST_F(Action, MeleeAttackAppliesWhenTheAnimationsEnd) {
    Object* target = critter_at(1);
    const int hp = target->data.critter.hp;
    {
        // The first roll, 1 out of 100, makes the punch hit; the second takes 3 from the range 1
        // to 3. The queue's scope closes before run(), so the rolls belong to starting the attack
        // and not to playing it.
        DiceQueue dice;
        dice.d100(1).range(1, 3, 3);
        ASSERT_EQ(combat_attack(obj_dude, target, HIT_MODE_PUNCH, HIT_LOCATION_UNCALLED), 0);
    }
    EXPECT_EQ(combat_pending_animations, 1);
    EXPECT_TRUE(combat_attack_pending());
    EXPECT_EQ(target->data.critter.hp, hp) << "nothing applies before the end";
    run();
    EXPECT_FALSE(busy());
    EXPECT_EQ(combat_pending_animations, 0);
    EXPECT_FALSE(combat_attack_pending());
    EXPECT_EQ(target->data.critter.hp, hp - 3);
    EXPECT_EQ(obj_dude->data.critter.ap, 10 - item_attack_ap_cost(obj_dude, HIT_MODE_PUNCH, false));
    EXPECT_EQ(attack_main_record()->defender, nullptr) << "the record is reset for the next attack";
}

// A pistol shot: the bullet flies from the shooter to the target and is gone
// at the end; one round is spent.
TEST_F(Action, RangedShotFliesAndSpendsItsRound) {
    // Prototypes start without usable values for a shot, so range, capacity, cost and projectile
    // are filled in here. The range of 8 comfortably covers the target at 4 hexes.
    Proto* p = rules_.item_proto(kPistol, kItemWeapon);
    p->item.common.extended_flags = 6;  // single shot
    p->item.data.weapon.animation_code = 1;
    p->item.data.weapon.min_damage = 1;
    p->item.data.weapon.max_damage = 4;
    p->item.data.weapon.max_range1 = 8;
    p->item.data.weapon.ammo_capacity = 6;
    p->item.data.weapon.action_point_cost1 = 4;
    p->item.data.weapon.projectile_pid = kBullet;
    Proto* ammo = rules_.item_proto(kAmmo, kItemAmmo);
    ammo->item.data.ammo.quantity = 20;
    // A multiplier and divisor of 1 leave the rolled damage alone, so the queued 4 is exactly what
    // the target loses.
    ammo->item.data.ammo.damage_multiplier = 1;
    ammo->item.data.ammo.damage_divisor = 1;
    Proto* bullet = nullptr;
    ASSERT_EQ(proto_ptr(kBullet, &bullet), 0);
    // The marker's prototype is borrowed as the bullet. Its own art is kept and put back at the
    // end, since other code uses the same prototype.
    const Fid bullet_fid = bullet->misc.fid;
    bullet->misc.fid = art_fid_make(kArtMisc, 1, 0, 0, 0);

    Object* pistol = rules_.give(obj_dude, kPistol, 1, OBJECT_IN_LEFT_HAND);
    pistol->data.item.ammo_pid = kAmmo;
    pistol->data.item.ammo_quantity = 3;
    // The weapon code 1 in the figure matches the pistol's animation_code set above, so the player
    // is shown holding the gun he fires.
    obj_dude->fid = art_fid_make(kArtCritters, 0, 0, 1, obj_dude->rotation + 1);
    Object* target = critter_at(4);
    const int hp = target->data.critter.hp;
    {
        DiceQueue dice;
        dice.d100(1).range(1, 4, 4);
        ASSERT_EQ(combat_attack(obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED), 0);
    }
    // No other misc art is on the map at this point, so the count stands for the bullet alone, and
    // 0 after the run means that it was removed.
    EXPECT_EQ(misc_objects(), 1) << "the bullet waits hidden beside the shooter";
    run();
    EXPECT_FALSE(busy());
    EXPECT_EQ(misc_objects(), 0);
    EXPECT_EQ(target->data.critter.hp, hp - 4);
    EXPECT_EQ(pistol->data.item.ammo_quantity, 2);
    bullet->misc.fid = bullet_fid;
}

// One flare of three thrown in the dark is lit before it flies and lands
// burning where it hit; the two left in the thrower's hand stay as they
// were. In good light it flies unlit.
TEST_F(Action, AFlareThrownInTheDarkIsLitFirst) {
    Proto* p = rules_.item_proto(kPidFlare, kItemWeapon);
    p->item.common.extended_flags = 5;  // thrown
    p->item.data.weapon.animation_code = 1;
    p->item.data.weapon.min_damage = 1;
    p->item.data.weapon.max_damage = 2;
    p->item.data.weapon.max_range1 = 8;
    p->item.data.weapon.action_point_cost1 = 3;
    ASSERT_NE(rules_.item_proto(kPidFlareLit, kItemMisc), nullptr);
    const int32_t saved_light = light_ambient_level();
    // The ambient light is global, so it is restored even if an assertion ends the test early.
    ScopeExit restore_light([saved_light] { light_ambient_set(saved_light, false); });
    // The scale runs up to 0x10000, which is 65536. The dark case is about 85 percent of that and
    // already makes the thrower light the flare.
    const struct {
        const char* what;
        int32_t light;
        bool lit;
    } cases[] = {
        {"dark", 55704, true},
        {"daylight", 0x10000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        light_ambient_set(c.light, false);
        Object* flares = rules_.give(obj_dude, kPidFlare, 3, OBJECT_IN_LEFT_HAND);
        ASSERT_NE(flares, nullptr);
        flares->fid = art_fid_make(kArtItems, 1, 0, 0, 0);  // art it can fly with
        Object* target = critter_at(3);
        {
            DiceQueue dice;
            dice.d100(1).range(1, 2, 2);
            ASSERT_EQ(combat_attack(obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED), 0);
        }
        run();
        EXPECT_FALSE(busy());
        Object* landed = nullptr;
        // Lighting changes the pid and the throw may split the stack, so the flare is searched for
        // by either pid rather than through the old pointer. Having no owner and standing on a
        // tile sets it apart from those in the hand.
        for (Object* o = obj_iter_all_first(); o != nullptr; o = obj_iter_all_next()) {
            if ((o->pid == kPidFlare || o->pid == kPidFlareLit) && o->owner == nullptr && o->tile != -1) landed = o;
        }
        ASSERT_NE(landed, nullptr) << "the flare lies where it landed";
        EXPECT_EQ(landed->tile, target->tile);
        EXPECT_EQ(landed->pid, c.lit ? kPidFlareLit : kPidFlare);
        // The radius shows that the flare really burns and has not merely changed its pid.
        EXPECT_EQ(landed->light_radius, c.lit ? 8 : 0);
        Object* rest = item_hand_item(obj_dude, HIT_MODE_LEFT_WEAPON_PRIMARY);
        ASSERT_NE(rest, nullptr) << "two stay in the hand";
        EXPECT_NE(rest, landed);
        EXPECT_EQ(rest->pid, kPidFlare) << "the ones in the hand are not lit";
        EXPECT_EQ(item_quantity_in_inven(obj_dude, rest), 2);
        // Events tied to the flare leave the queue before the object is destroyed, so none can
        // fire on it later.
        queue_remove(landed);
        obj_destroy(landed, nullptr);
        obj_destroy(target, nullptr);
        // The stack leaves the inventory before it is destroyed. The next case then starts with an
        // empty hand and counts only its own three flares.
        item_remove_count(obj_dude, rest, 2);
        obj_destroy(rest, nullptr);
    }
}

// Deaths by damage type, damage and violence; a critter without the forward
// fall or the burning falls back.
TEST_F(Action, DeathAnimations) {
    Object* burly = critter_at(1);
    Object* plain = critter_at(2);
    // Art number 1 has neither the forward fall nor the burning death, which is what the cases
    // marked plain rely on.
    plain->fid = art_fid_make(kArtCritters, 1, 0, 0, plain->rotation + 1);
    Proto* p = rules_.item_proto(kPistol, kItemWeapon);
    // anim is the attacker's animation and expected the victim's. front tells from which side the
    // hit came and plain selects the critter with fewer animations.
    struct Case {
        int violence;
        int damage_type;
        int anim;
        int damage;
        bool front;
        bool plain;
        int expected;
    };
    const Case cases[] = {
        {3, 0, 45, 50, true, false, 23},   // a big hole from a single shot
        {3, 0, 45, 10, true, false, 20},   // too little for it
        {3, 0, 45, 10, false, false, 21},  // hit from behind falls forward
        {3, 0, 45, 10, false, true, 20},   // unless it cannot
        {2, 0, 45, 50, true, false, 20},   // a big hole needs full violence
        {3, 1, 46, 50, true, false, 28},   // laser: severe and moderate alike
        {3, 2, 46, 50, true, false, 33},   // fire: burning
        {3, 2, 46, 50, true, true, 25},    // without burning art: the moderate death
        {2, 4, 46, 20, true, false, 27},   // electricity, moderate
        {3, 4, 46, 50, true, false, 30},   // electricity, severe
        {1, 4, 46, 50, true, false, 20},   // little violence: plain falls
        {0, 6, 46, 50, false, false, 21},
        {3, 6, 46, 50, true, false, 31},   // blown apart
        {3, 0, 16, 50, true, false, 20},   // punches only knock over
    };
    for (const Case& c : cases) {
        violence(c.violence);
        // The damage type lives in the prototype that the loose pistol shares, so changing it here
        // is enough for each case.
        p->item.data.weapon.damage_type = c.damage_type;
        Object* pistol = rules_.loose(kPistol);
        EXPECT_EQ(action_death_anim(obj_dude, c.plain ? plain : burly, pistol, c.anim, c.damage, c.front), c.expected)
            << "violence " << c.violence << " type " << c.damage_type << " anim " << c.anim << " damage "
            << c.damage;
        obj_destroy(pistol, nullptr);
    }
    violence(0);
    // The burly critter asks for death 31, but at violence 0 only the falls remain, and a hit from
    // behind chooses the forward one, 21.
    EXPECT_EQ(action_anim_if_violent(burly, 31, 2, false), 21) << "violence 0 keeps to the falls";
    violence(3);
    // The violence is high enough here, but the plain critter has no forward fall, so 21 turns
    // into the backward fall 20.
    EXPECT_EQ(action_anim_if_violent(plain, 21, 3, false), 20);
}

// An explosion among critters: the second one waits, the blast reaches the
// neighbours, and the damage lands when the animation ends.
TEST_F(Action, ExplosionHitsCentreAndExtras) {
    // The neighbours stand one and two hexes from the centre on different sides, so the blast has
    // to look beyond the adjacent hexes to reach both.
    Object* centre = critter_at(3);
    Object* near = rules_.critter();
    obj_move_to_tile(near, tile_step(centre->tile, 0, 1), 0, nullptr);
    Object* far = rules_.critter();
    obj_move_to_tile(far, tile_step(centre->tile, 3, 2), 0, nullptr);
    const int hp = centre->data.critter.hp;
    {
        DiceQueue dice;
        // One roll per critter. The first, 7, goes to the critter in the centre and the other two
        // to the neighbours.
        dice.range(5, 9, 7).range(5, 9, 6).range(5, 9, 5);
        ASSERT_EQ(action_explode(centre->tile, 0, 5, 9, nullptr, 1), 0);
    }
    EXPECT_TRUE(action_explosion_running());
    // Only one explosion can run at a time. The second is turned away with -2 and must leave the
    // first undisturbed, which the exact damage below confirms.
    EXPECT_EQ(action_explode(centre->tile, 0, 5, 9, nullptr, 1), -2);
    EXPECT_EQ(misc_objects(), 7);
    run();
    EXPECT_FALSE(action_explosion_running());
    EXPECT_EQ(misc_objects(), 0);
    EXPECT_EQ(centre->data.critter.hp, hp - 7);
    const int near_loss = hp - near->data.critter.hp;
    const int far_loss = hp - far->data.critter.hp;
    // Which neighbour is found first is left open, so the losses of 6 and 5 may fall either way
    // round, but both rolls must be used.
    EXPECT_TRUE((near_loss == 6 && far_loss == 5) || (near_loss == 5 && far_loss == 6))
        << near_loss << " and " << far_loss;

    // Explosive armour: a blast of 3 on a threshold of 5 does nothing.
    RulesWorld::block(centre)->base_stats[STAT_DAMAGE_THRESHOLD + 6] = 5;
    // Starting from -1 shows that the function writes the knockback itself, even when no damage
    // gets through.
    int knockback = -1;
    {
        DiceQueue dice;
        dice.range(3, 3, 3);
        EXPECT_EQ(action_blast_damage(3, 3, centre, &knockback), 0);
    }
    EXPECT_EQ(knockback, 0);
    // The threshold goes back to zero so that the next blast meets the centre critter without that
    // protection.
    RulesWorld::block(centre)->base_stats[STAT_DAMAGE_THRESHOLD + 6] = 0;

    // Not animated: applied at once, killing outright.
    {
        DiceQueue dice;
        dice.range(500, 500, 500);
        // The last argument turns the animation off, so the death can be checked straight away
        // without run(), and no effect objects are created.
        ASSERT_EQ(action_explode(centre->tile, 0, 500, 500, nullptr, 0), 0);
    }
    EXPECT_TRUE(critter_is_slain(centre));
    EXPECT_EQ(misc_objects(), 0);
}

// Direct damage on a tile: exact damage ignores armour.
TEST_F(Action, DamageOnATile) {
    Object* victim = critter_at(2);
    const int hp = victim->data.critter.hp;
    // The final 1 asks for exact damage. No roll is queued, and the victim loses 6, the upper end
    // of the range 1 to 6.
    ASSERT_EQ(action_damage(victim->tile, 0, 1, 6, 0, 0, 1), 0);
    EXPECT_EQ(victim->data.critter.hp, hp - 6);
    // The sixth argument turns the animation on. The hit points therefore change only once run()
    // has played the sequence.
    ASSERT_EQ(action_damage(victim->tile, 0, 2, 2, 0, 1, 1), 0);
    EXPECT_EQ(victim->data.critter.hp, hp - 6) << "the animated damage waits for its sequence";
    run();
    EXPECT_EQ(victim->data.critter.hp, hp - 8);
}

// A charge the player armed goes off unseen when the player leaves the map:
// the two critters it kills are told of on the monitor, bring the player
// their experience and count as his kills.
TEST(ActionGame, AChargeGoingOffAsThePlayerLeavesTellsOfItsKills) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    // The body runs inside a live game, where an assertion leaves only this lambda. That is why
    // the result and the session's collected failures are checked again after it.
    const int result = session.run_in_new_game([&](GameDriver& game) {
        map_clear_to_empty();
        intface_show();
        // Emptied so that the monitor lines counted at the end come from this explosion and not
        // from the start of the game.
        display_reset();
        game.poll(2);
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kSampleCritterPid, &proto), 0);
        // The loop below alters the prototype shared by all critters of this kind, so a copy is
        // kept and written back when the lambda ends.
        const CritterProtoData kept = proto->critter.data;
        ScopeExit restore([&] { proto->critter.data = kept; });
        // Covers the thresholds and the seven resistances in both the base and the bonus values.
        // With all of them at zero, nothing reduces the blast against the 5 hit points given to
        // each victim.
        for (int stat = STAT_DAMAGE_THRESHOLD; stat < STAT_DAMAGE_RESISTANCE + 7; ++stat) {
            proto->critter.data.base_stats[stat] = 0;
            proto->critter.data.bonus_stats[stat] = 0;
        }
        proto->critter.data.experience = 25;
        const int there = tile_step(obj_dude->tile, 1, 6);
        Object* victims[2] = {};
        for (int n = 0; n < 2; ++n) {
            ASSERT_EQ(obj_create(&victims[n], art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
            // The first victim stands on the charge's own tile and the second on the hex next to
            // it, so the kill in the centre and the kill beside it are both covered.
            ASSERT_EQ(obj_move_to_tile(victims[n], n == 0 ? there : tile_step(there, 2, 1), obj_dude->elevation,
                                       nullptr),
                      0);
            victims[n]->data.critter.team = 1;
            victims[n]->data.critter.hp = 5;
            victims[n]->data.critter.who_hit_me = obj_dude;
        }
        Object* charge = nullptr;
        ASSERT_EQ(obj_create_from_pid(&charge, kCharge), 0);
        ASSERT_EQ(obj_move_to_tile(charge, there, obj_dude->elevation, nullptr), 0);
        // The explosion is due 600 ticks from now. Leaving the map has to set it off early, as the
        // test does not wait for that time.
        ASSERT_EQ(queue_add(600, charge, nullptr, EVENT_TYPE_EXPLOSION), 0);
        // Kills and experience are read before the blast, because the checks compare the increase
        // and not the totals.
        const int kind = critter_kill_kind(victims[0]);
        const int kills = critter_kill_count(kind);
        const int experience = stat_pc_value(PC_STAT_EXPERIENCE);

        bool left = false;
        // The map is left on the engine's side, while the test waits for the flag. It is set after
        // queue_leaving_map returns, so by then the explosion has been dealt with.
        game.run_on_engine([&] {
            queue_leaving_map();
            left = true;
        });
        ASSERT_TRUE(game.wait_until([&] { return left; }, 50, "the map left"));
        for (Object* victim : victims) EXPECT_TRUE(critter_is_slain(victim));
        int killed = 0;
        for (const std::string& line : GameSession::monitor_lines()) killed += line.find("killed") != std::string::npos;
        EXPECT_EQ(killed, 2) << testing::PrintToString(GameSession::monitor_lines());
        // Two victims worth 25 each give 50.
        EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), experience + 50);
        EXPECT_EQ(critter_kill_count(kind), kills + 2);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
}

// The player walks up to an item and picks it up; too far away the reach
// step stops the action.
TEST_F(Action, PickUpWalksToTheItem) {
    Object* item = nullptr;
    ASSERT_EQ(obj_create_from_pid(&item, kSampleAmmoPid), 0);
    // Three hexes away, so the player cannot reach the item from where he stands and has to walk
    // first.
    obj_move_to_tile(item, tile_step(kCentre, 2, 3), 0, nullptr);
    ASSERT_EQ(action_pick_up(obj_dude, item), 0);
    // Walking takes many more frames than a blow or a shot, hence the higher limit.
    run(2000);
    EXPECT_EQ(item->owner, obj_dude);
    // The player needs to stand next to the item, not on its tile. The tile is worked out again
    // because the item now belongs to the player.
    EXPECT_LE(tile_hex_distance(obj_dude->tile, tile_step(kCentre, 2, 3)), 1);

    // A number other than 8 is refused with -1. With 8 the sneaking flag flips, whatever it was
    // before.
    EXPECT_EQ(action_toggle_sneak(7), -1);
    const bool sneaking = critter_pc_flag_test(PC_FLAG_SNEAKING);
    EXPECT_EQ(action_toggle_sneak(8), 0);
    EXPECT_NE(critter_pc_flag_test(PC_FLAG_SNEAKING), sneaking);
    // Flipped once more, so the player leaves the test with the flag he came with.
    action_toggle_sneak(8);
}

}  // namespace
