// The game's main function.
#pragma once

// Runs the game; called by the program entry with the argument vector.
int main_run(int argc, char** argv);
