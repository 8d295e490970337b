// The world-map screen: the scrolling view of the world tiles with the fog,
// the area circles, the party marker and the panel beside it (date, clock,
// car and fuel, the list of known cities), edge scrolling, and the town map
// of an area with its entrance buttons.
#pragma once

#include <cstdint>

// The view of the world in the window.
constexpr int kWmViewX = 22;
constexpr int kWmViewY = 21;
constexpr int kWmViewWidth = 450;
constexpr int kWmViewHeight = 443;

// Builds the screen: 0, or -1 when an art or the window cannot be had.
int wmInterfaceInit();
// Tears the screen down. 0.
int wmInterfaceExit();
// Plays the screen's own tune: the car's while the party is in the car, else
// the world's.
void wmWorldMusicStart();
// Draws the view, areas, fog, markers and the panel: 0; nothing (0) while the
// screen is not open; -1 when a tile's art cannot be read (the screen is then
// torn down).
int wmInterfaceRefresh();
// The frame, city list, clock, car and date; with refresh the window goes to
// the screen.
void wmRefreshInterfaceOverlay(bool refresh);
// The town map of the current area: 0 and the chosen map in *map (or -1),
// -1 when it cannot be shown.
int wmTownMap(int* map);
// Centres the view on the marker (x - 203, y - 200, kept within the view
// limits) and redraws an open screen. 0.
int wmCenterView();

// The next frame of the car's animation (drawn with the panel).
void wmCarAnimate();
// Whether the screen is open.
bool wmInterfaceReady();
// The window of the open screen (-1 when closed).
int32_t wmInterfaceWindow();
// Starts scrolling the city list (direction -27 up, 27 down); a scroll runs
// one step per pass of the travel loop (wmCityListScrollStep).
void wmCityListScrollStart(int direction);
void wmCityListScrollStep();
// The known cities (sorted by name): their count and the area of entry n
// (-1 outside).
int wmCityListCount();
int wmCityListArea(int n);
// The city-list scroll in pixels.
int wmCityListScroll();
