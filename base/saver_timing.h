// The saver window's arithmetic, the same in every face: its timers'
// intervals, the mouse travel that ends it, and where the splash sits.
#pragma once

// A timer's interval as the Windows timers take one: 10 ms at the least, the
// platform's longest timer (0x7FFFFFFF ms) at the most. A negative setting,
// taken as the unsigned count that the system sees, asks for the longest.
unsigned TimerInterval(unsigned ms);

// The cycle timer's interval for a "Redraw Speed": 10 x (21 - speed) ms. A
// stored speed above 20 would ask for 0 ms or less and cycles as fast as speed
// 20 instead; a very low speed is capped at the platform's longest timer.
unsigned CycleInterval(int redrawSpeed);

// A full-screen saver ends on mouse travel of more than this many pixels
// (|dx| + |dy|) from where the pointer was first seen: small jitter must not
// end it, a deliberate move does.
inline constexpr int kMouseTravelLimit = 4;
bool MouseTravelledTooFar(long long dx, long long dy);

// The left or top of a picture of size `picture` centred in `area` pixels,
// with truncating division: a picture larger than the area gets a negative
// offset and is clipped.
int CentredOffset(int area, int picture);
