// Game opcodes: conversations on the dialogue screen.
#include <cstdint>

#include "platform/memory/debug.h"
#include "game/game.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/reaction.h"
#include "rules/stat.h"
#include "screens/gdialog.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

// Drives conversations for scripts, from asking for one to closing it. gdialog_request asks for
// dialogue mode and makes the script's object the talk target, while start_gdialog sets the same
// target and opens the window itself. Reply and option opcodes then hand texts to the dialogue
// screen, with set_reply and add_option choosing between a literal string and a numbered message
// by the argument's type. The talk target is shared with the dialogue screen and is cleared only
// when the window closes without failure.
constexpr int kPerkGlib = 49;

// The running script's own object, or null.
Object* self_object(ScriptProgram* program) {
    ScriptRecord* record = intextra_record(program);
    // The lookup through the program is a fallback for a stale reference only; without a record it
    // is not tried.
    if (record == nullptr) return nullptr;
    Object* self = scr_obj_deref(record->self);
    return self != nullptr ? self : scr_find_obj_from_program(program);
}

void set_reply(ScriptProgram* program, const OpArg& list, const OpArg& message) {
    if (message.is_string()) {
        gdialogSetReplyStr(program, list.value, message.text.c_str());
    } else {
        gdialogSetReplyMsg(program, list.value, message.value);
    }
}

void add_option(const OpArg& list, const OpArg& message, const OpArg& procedure, const OpArg& reaction) {
    if (message.is_string()) {
        gdialogOptionStrProc(list.value, message.text.c_str(), procedure.value, reaction.value);
    } else {
        gdialogOptionMsgProc(list.value, message.value, procedure.value, reaction.value);
    }
}

}  // namespace

// Takes a signed threshold: zero or more is a minimum, a negative value a maximum. With a stat of
// 6 and one perk rank the sum is 7, so 7 passes, 8 fails, -7 passes and -6 fails. Without a player
// nothing passes.
bool intextra_iq_test_passes(int iq) {
    if (obj_dude == nullptr) return false;
    // Summed and compared in 64 bits, so that negating the lowest int below cannot overflow.
    const int64_t intelligence =
        int64_t{stat_value(obj_dude, STAT_INTELLIGENCE)} + perk_get_rank(obj_dude, kPerkGlib);
    return iq >= 0 ? intelligence >= iq : intelligence <= -int64_t{iq};
}

void op_gdialog_request(ScriptProgram* program) {
    if (intextra_record(program) == nullptr) return;
    Object* self = self_object(program);
    if (self == nullptr) return;
    // Being able to act is asked of critters only; an object of another kind may talk regardless.
    if (pid_kind(self->pid) == kProtoCritter && !critter_can_act(self)) return;
    if (combat_is_running()) return;
    if (game_request_mode(kGameModeDialogue) == -1) return;
    // Reached only once the mode request was accepted, so a refused one leaves the previous target
    // alone.
    gdialog_set_talk_target(self);
}

void op_start_gdialog(ScriptProgram* program) {
    OpArg a[5];
    if (!intextra_args(program, 0x80DE, a)) return;
    if (combat_is_running()) return;
    Object* obj = scr_obj_deref(a[1].value);
    if (obj == nullptr) {
        intextra_soft_error(program, "start_gdialog", kReasonObjNull);
        return;
    }
    int32_t head = -1;
    if (pid_kind(obj->pid) == kProtoCritter) {
        Proto* proto = nullptr;
        // The proto is not used further; the lookup only stops a critter whose pid has none.
        if (proto_ptr(obj->pid, &proto) == -1) return;
    }
    if (a[3].value != -1) head = art_fid_make(kArtHeads, a[3].value, 0, 0, 0);
    gdialogSetBackground(a[4].value);
    // The script's mood stands only when there is no head. With one, the reaction of the talk
    // target replaces it: level 0 is bad, 1 neutral and the rest good.
    int mood = a[2].value;
    if (head != -1) {
        // The talk target of the running conversation; outside one, the object.
        Object* target = gdialogIsActive() && gdialog_talk_target() != nullptr ? gdialog_talk_target() : obj;
        const int level = reaction_level_of(reaction_get_value(target));
        mood = level == 0 ? kGdMoodBad : level == 1 ? kGdMoodNeutral : kGdMoodGood;
    }
    // A conversation needs someone to talk to: without the script's own
    // object nothing opens.
    Object* self = self_object(program);
    if (self == nullptr) {
        intextra_soft_error(program, "start_gdialog", kReasonNoSid);
        return;
    }
    gdialog_set_talk_target(self);
    gdialogOpenWindow(head, mood);
}

void op_gdialog_close(ScriptProgram* program) {
    (void)program;
    // A failed close keeps the talk target, as the window may still need it.
    if (gdialogCloseWindow() != -1) gdialog_set_talk_target(nullptr);
}

void op_gsay_start(ScriptProgram* program) {
    (void)program;
    if (gdialogSayStart() == -1) programRaiseError("Error starting dialog.");
}

void op_gsay_reply(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x811E, a)) return;
    set_reply(program, a[0], a[1]);
}

void op_gsay_option(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x811F, a)) return;
    add_option(a[0], a[1], a[2], a[3]);
}

void op_giq_option(ScriptProgram* program) {
    OpArg a[5];
    if (!intextra_args(program, 0x8121, a)) return;
    // The arguments have all been fetched by now, so a failed test merely leaves the option out.
    if (intextra_iq_test_passes(a[0].value)) add_option(a[1], a[2], a[3], a[4]);
}

void op_gsay_message(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x8120, a)) return;
    IntextraBlocked blocked(program);
    set_reply(program, a[0], a[1]);
    // A message is a reply with one ready-made option, which has kGdialogListDone in place of both
    // list and message and 0 for the procedure.
    gdialogOptionMsg(kGdialogListDone, kGdialogListDone, 0, kGdialogReactionNeutral);
    gdialogSayMessage();
}

void op_gsay_end(ScriptProgram* program) {
    IntextraBlocked blocked(program);
    gdialogSayEnd();
}

void op_dialogue_reaction(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80E0, a)) return;
    gdialogShowReaction(a[0].value);
}

void op_gdialog_barter(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8129, a)) return;
    IntextraBlocked blocked(program);
    if (gdialog_barter(a[0].value) == -1) intextra_debug("\nScript Error: gdialog_barter: failed");
}

void op_gdialog_set_barter_mod(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x814E, a)) return;
    gdialogSetBarterMod(a[0].value);
}
