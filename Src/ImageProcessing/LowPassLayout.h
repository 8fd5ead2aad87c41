// Shared by the low-pass filter's kernels and its host code.
#pragma once

enum
{
    kLowPassMaxRadius = 63,

    // The table of taps: the horizontal ones come first.
    kLowPassFirstVerticalTap = 128,
    kLowPassTableSize = 256,

    /// A horizontal work-group filters this many pixels of one row.
    kLowPassRunLength = 192,

    // A vertical work-group is square, and each of its work items filters four rows of one column.
    kLowPassTileWidth = 16,
    kLowPassTileHeight = 4 * kLowPassTileWidth
};
