// The world-map screen: the scrolling view of the world tiles with the fog,
// the area circles, the party marker and the panel beside it.
#pragma once

// Centres the view on the marker (x - 203, y - 200, kept within the view
// limits). 0.
int wmCenterView();
