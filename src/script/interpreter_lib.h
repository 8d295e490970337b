// Interpreter library: the glue between the interpreter core and the services
// around it (named events, the game opcode set, the dialogue library) and the
// program delete hooks that other modules register.
#pragma once

struct ScriptProgram;

using ProgramDeleteHook = void (*)(ScriptProgram* program);
using GameOpcodeRegistration = void (*)();

void interpreterLibInit();
void interpreterLibExit();
void interpreterLibAddDeleteHook(ProgramDeleteHook hook);
void interpreterLibRunDeleteHooks(ScriptProgram* program);
void interpreterLibUpdate();

// The game's opcode set registers itself through this procedure when the
// library starts; with none set the interpreter runs with its core opcodes only.
void interpreterLibSetGameOpcodeRegistration(GameOpcodeRegistration registration);
