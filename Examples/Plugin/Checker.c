/* A plug-in that knows nothing of the library but its suites. It draws a small board with a kernel of its own, and has
 * the library convert, enlarge and blur it. */

#include "Plugin.h"

#include <CL/cl.h>

#include <stdbool.h>

enum
{
    kBoardSize = kPluginPictureSize / 2,
    kBytePixel = 4,
    kFloatPixel = 16
};

/* One work-group for each row, one work item for each pixel. The pixels are 8-bit blue, green, red, alpha. */
static const char* const kOpenCLKernel =
    "__kernel void Draw(__global uint* pixels)\n"
    "{\n"
    "    const uint x = get_local_id(0), y = get_group_id(1);\n"
    "    pixels[y * get_local_size(0) + x] = (x ^ y) & 8 ? 0xff0000ff : 0xffff0000;\n"
    "}\n";

static const char* const kCUDAKernel =
    ".version 3.2\n"
    ".target sm_20\n"
    ".address_size 64\n"
    ".visible .entry Draw(.param .u64 pixels)\n"
    "{\n"
    "    .reg .pred %p<1>; .reg .b32 %r<6>; .reg .b64 %rd<2>;\n"
    "    mov.u32 %r0, %tid.x; mov.u32 %r1, %ctaid.y; mov.u32 %r2, %ntid.x;\n"
    "    xor.b32 %r3, %r0, %r1; and.b32 %r3, %r3, 8; setp.ne.u32 %p0, %r3, 0;\n"
    "    selp.b32 %r4, 0xff0000ff, 0xffff0000, %p0;\n"
    "    mad.lo.u32 %r5, %r1, %r2, %r0; mul.wide.u32 %rd1, %r5, 4;\n"
    "    ld.param.u64 %rd0, [pixels]; cvta.to.global.u64 %rd0, %rd0; add.u64 %rd0, %rd0, %rd1;\n"
    "    st.global.u32 [%rd0], %r4;\n"
    "    ret;\n"
    "}\n";

typedef struct Session
{
    const PluginHost* mHost;
    const DaderoGPUDeviceSuite2* mDevices;
    const DaderoGPUImageProcessingSuite1* mImages;
    uint32_t mDevice;
    DaderoGPUDeviceInfo mInfo;
} Session;

/* The few functions of the CUDA driver that are called here. */
int cuModuleLoadData(void** module, const void* image);
int cuModuleGetFunction(void** function, void* module, const char* name);
int cuModuleUnload(void* module);
int cuLaunchKernel(void* function, unsigned gridX, unsigned gridY, unsigned gridZ, unsigned blockX, unsigned blockY,
                   unsigned blockZ, unsigned sharedBytes, void* stream, void** arguments, void** extra);

/* The plug-in links no driver, since only one of the two may be installed. */
#define DRIVER(name) ((__typeof__(&name))session->mHost->FindDriverFunction(session->mInfo.mFramework, #name))

static bool DrawOnOpenCL(const Session* session, void* board)
{
    const char* text = kOpenCLKernel;
    const size_t global[] = {kBoardSize, kBoardSize};
    const size_t local[] = {kBoardSize, 1};

    cl_program program = DRIVER(clCreateProgramWithSource)(session->mInfo.mContext, 1, &text, NULL, NULL);
    if (!program)
        return false;
    cl_kernel kernel = NULL;
    if (DRIVER(clBuildProgram)(program, 0, NULL, "", NULL, NULL) == CL_SUCCESS)
        kernel = DRIVER(clCreateKernel)(program, "Draw", NULL);
    const bool isDrawn = kernel && DRIVER(clSetKernelArg)(kernel, 0, sizeof(board), &board) == CL_SUCCESS &&
                         DRIVER(clEnqueueNDRangeKernel)(session->mInfo.mCommandQueue, kernel, 2, NULL, global, local, 0,
                                                        NULL, NULL) == CL_SUCCESS;
    if (kernel)
        DRIVER(clReleaseKernel)(kernel);
    DRIVER(clReleaseProgram)(program);
    return isDrawn;
}

static bool DrawOnCUDA(const Session* session, void* board)
{
    void* module = NULL;
    void* kernel = NULL;
    void* arguments[] = {&board};

    if (DRIVER(cuModuleLoadData)(&module, kCUDAKernel) != 0)
        return false;
    const bool isDrawn = DRIVER(cuModuleGetFunction)(&kernel, module, "Draw") == 0 &&
                         DRIVER(cuLaunchKernel)(kernel, 1, kBoardSize, 1, kBoardSize, 1, 1, 0,
                                                session->mInfo.mCommandQueue, arguments, NULL) == 0;
    DRIVER(cuModuleUnload)(module);
    return isDrawn;
}

/* Each step only enqueues, and runs when those before it have succeeded. */
static DaderoResult Render(const Session* session, void* board, void* floats, void* picture)
{
    const uint32_t device = session->mDevice;
    const VtPixelFormat format = kDaderoPixelFormat_GPU_BGRA_4444_32f;
    const uint32_t size = kPluginPictureSize;

    const bool isCUDA = session->mInfo.mFramework == kDaderoFramework_CUDA;
    if (!(isCUDA ? DrawOnCUDA(session, board) : DrawOnOpenCL(session, board)))
        return kDaderoResult_Failure;

    DaderoResult result = session->mImages->PixelFormatConvert(
        device, board, kBoardSize * kBytePixel, VT_PIXEL_FORMAT('B', 'G', 'R', 'A'), floats, kBoardSize * kFloatPixel,
        format, kBoardSize, kBoardSize, kVtRenderQuality_High);
    if (result == kDaderoResult_Success)
        result = session->mImages->Scale(device, floats, kBoardSize * kFloatPixel, kBoardSize, kBoardSize, picture,
                                         size * kFloatPixel, size, size, format, 2.0f, 2.0f, kVtRenderQuality_High);
    if (result == kDaderoResult_Success)
        result =
            session->mImages->GaussianBlur(device, picture, size * kFloatPixel, size, size, picture, size * kFloatPixel,
                                           size, size, format, 1.5f, 1.5f, kDaderoEdgeMode_Repeat, 1, 1);
    return result;
}

static DaderoResult AllocateAndRender(const Session* session, ZiroHand* ziro)
{
    const DaderoGPUDeviceSuite2* devices = session->mDevices;
    const uint32_t device = session->mDevice;
    void* board = NULL;
    void* floats = NULL;
    void* picture = NULL;

    DaderoResult result = devices->AllocateDeviceMemory(device, kBoardSize * kBoardSize * kBytePixel, &board);
    if (result == kDaderoResult_Success)
        result = devices->AllocateDeviceMemory(device, kBoardSize * kBoardSize * kFloatPixel, &floats);
    if (result == kDaderoResult_Success)
        result = devices->CreateGPUZiro(device, kDaderoPixelFormat_GPU_BGRA_4444_32f, kPluginPictureSize,
                                        kPluginPictureSize, 1, 1, kVtFieldType_Progressive, ziro);
    if (result == kDaderoResult_Success)
        result = devices->GetGPUZiroData(*ziro, &picture);
    if (result == kDaderoResult_Success)
        result = Render(session, board, floats, picture);

    devices->FreeDeviceMemory(device, floats);
    devices->FreeDeviceMemory(device, board);
    return result;
}

PluginRender RenderChecker;

DaderoResult RenderChecker(const PluginHost* host, uint32_t device, ZiroHand* result)
{
    Session session = {host,
                       host->FindSuite(kDaderoGPUDeviceSuite, 2),
                       host->FindSuite(kDaderoGPUImageProcessingSuite, 1),
                       device,
                       {0}};
    if (!session.mDevices || !session.mImages)
        return kDaderoResult_Failure;

    DaderoResult outcome = session.mDevices->AcquireExclusiveDeviceAccess(device);
    if (outcome != kDaderoResult_Success)
        return outcome;
    outcome = session.mDevices->GetDeviceInfo(0, device, &session.mInfo);
    if (outcome == kDaderoResult_Success)
        outcome = AllocateAndRender(&session, result);
    session.mDevices->ReleaseExclusiveDeviceAccess(device);
    return outcome;
}
