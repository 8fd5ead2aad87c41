/* What the example plug-in and its host agree on. */
#pragma once

#include <Zuraver/Suites.h>

typedef struct PluginHost
{
    /** Null when the host has no such suite. */
    const void* (*FindSuite)(const char* name, int32_t version);
    /** A function of the CUDA or OpenCL driver, by its exported name. */
    void (*(*FindDriverFunction)(uint32_t framework, const char* name))(void);
} PluginHost;

/** The plug-in exports one of these, as "RenderChecker". It draws a soft red and blue board of 2 by 2 squares, each
 * 16 pixels wide. Any Ziro that it leaves in `result`, also on failure, is the host's to dispose of. */
typedef DaderoResult PluginRender(const PluginHost* host, uint32_t device, ZiroHand* result);

enum
{
    kPluginPictureSize = 32
};
