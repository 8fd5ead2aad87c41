// Shared by the motion kernels and their host code.
#pragma once

enum
{
    /// The width and height of a work-group of HorizontalOnlyScaleKernel.
    kMotionRowGroupSize = 16
};
