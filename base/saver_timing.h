// The saver window's arithmetic: its timers' intervals and where the splash sits.
#pragma once

// The cycle timer's interval for a "Redraw Speed": 10 x (21 - speed) ms. A
// stored speed above 20 would ask for 0 ms or less and cycles as fast as speed
// 20 instead; a very low speed is capped at the platform's longest timer.
unsigned CycleInterval(int redrawSpeed);

// The left or top of a picture of size `picture` centred in `area` pixels,
// with truncating division: a picture larger than the area gets a negative
// offset and is clipped.
int CentredOffset(int area, int picture);
