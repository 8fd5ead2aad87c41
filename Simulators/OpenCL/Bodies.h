// The entry points that do more than pass a call on. EntryPoint.h says how they are called.
#pragma once

#include "Call.h"

namespace OpenCLSimulator {

// Devices.cpp
cl_int GetPlatformInfo(Call&, cl_platform_id, cl_platform_info, size_t room, void* value, size_t* size);
cl_int GetDeviceIDs(Call&, cl_platform_id, cl_device_type, cl_uint room, cl_device_id* devices, cl_uint* count);
cl_int GetDeviceInfo(Call&, cl_device_id, cl_device_info, size_t room, void* value, size_t* size);
cl_int GetGLContextInfo(Call&, const cl_context_properties*, cl_gl_context_info, size_t room, void* value,
                        size_t* size);
cl_context CreateContext(Call&, const cl_context_properties*, cl_uint count, const cl_device_id*, Notification, void*);
cl_int GetContextInfo(Call&, cl_context, cl_context_info, size_t room, void* value, size_t* size);

// Queues.cpp
cl_int GetCommandQueueInfo(Call&, cl_command_queue, cl_command_queue_info, size_t room, void* value, size_t* size);
cl_int EnqueueWaitForEvents(Call&, cl_command_queue, cl_uint count, const cl_event*);
cl_int WaitForEvents(Call&, cl_uint count, const cl_event*);
cl_int GetEventInfo(Call&, cl_event, cl_event_info, size_t room, void* value, size_t* size);
cl_int Flush(Call&, cl_command_queue);
cl_int Finish(Call&, cl_command_queue);
cl_event CreateUserEvent(Call&, cl_context);
cl_int SetUserEventStatus(Call&, cl_event, cl_int status);
void RegisterEvent(const Call&, cl_event);

// Buffers.cpp
cl_mem CreateBuffer(Call&, cl_context, cl_mem_flags, size_t size, void* hostPointer);
cl_mem CreateSubBuffer(Call&, cl_mem, cl_mem_flags, cl_buffer_create_type, const void* region);
cl_int GetMemObjectInfo(Call&, cl_mem, cl_mem_info, size_t room, void* value, size_t* size);

/// Makes the record of a buffer or an image with contents of its own, and counts them against the budget.
Memory& NewMemory(Call&, cl_mem_flags, size_t size, void* hostPointer);

/// Memory of the layer's for PoCL to keep an object's contents in.
std::shared_ptr<std::byte> AllocateStorage(size_t size);

/// Holds on to `resource` until the runtime destroys the object, which it does after the last command that uses it.
void KeepWhileAlive(cl_mem, std::shared_ptr<void> resource);

// Mapping.cpp
void* EnqueueMapBuffer(Call&, cl_command_queue, cl_mem, cl_bool blocking, cl_map_flags, size_t offset, size_t size,
                       cl_uint waitCount, const cl_event* waitList, cl_event* event);
cl_int EnqueueUnmapMemObject(Call&, cl_command_queue, cl_mem, void* address, cl_uint waitCount,
                             const cl_event* waitList, cl_event* event);

/// The application has tried to end this mapping, so it is not to blame that the buffer stays mapped.
void ExcuseMapping(Memory&, const void* address);

/// Ends a command that needs unified memory, since it uses a buffer that the host may be writing.
void CheckNotMapped(Memory&);

// Images.cpp
cl_mem CreateImage(Call&, cl_context, cl_mem_flags, const cl_image_format*, const cl_image_desc*, void* hostPointer);
cl_mem CreateImage2D(Call&, cl_context, cl_mem_flags, const cl_image_format*, size_t width, size_t height,
                     size_t rowPitch, void* hostPointer);
cl_mem CreateImage3D(Call&, cl_context, cl_mem_flags, const cl_image_format*, size_t width, size_t height, size_t depth,
                     size_t rowPitch, size_t slicePitch, void* hostPointer);
cl_int GetImageInfo(Call&, cl_mem, cl_image_info, size_t room, void* value, size_t* size);

cl_int EnqueueReadImage(Call&, cl_command_queue, cl_mem, cl_bool blocking, const size_t* origin, const size_t* region,
                        size_t rowPitch, size_t slicePitch, void* pixels, cl_uint waitCount, const cl_event* waitList,
                        cl_event* event);

/// Ends a copy, read or write that the runtime could not carry out correctly on this object.
void CheckTransferable(Memory&);

/// Enqueues what it takes for an image over a buffer to show the buffer's contents to the queue's next command.
void RefreshImage(cl_command_queue, const Memory& image, cl_uint waitCount, const cl_event* waitList);

// Programs.cpp
cl_program CreateProgramWithBinary(Call&, cl_context, cl_uint count, const cl_device_id*, const size_t* sizes,
                                   const unsigned char** binaries, cl_int* status);
cl_int BuildProgram(Call&, cl_program, cl_uint count, const cl_device_id*, const char* options,
                    void(CL_CALLBACK* notify)(cl_program, void*), void* userData);
cl_int GetProgramInfo(Call&, cl_program, cl_program_info, size_t room, void* value, size_t* size);
cl_int GetProgramBuildInfo(Call&, cl_program, cl_device_id, cl_program_build_info, size_t room, void* value,
                           size_t* size);
cl_kernel CreateKernel(Call&, cl_program, const char* name);
cl_int SetKernelArg(Call&, cl_kernel, cl_uint index, size_t size, const void* value);
cl_int EnqueueNDRangeKernel(Call&, cl_command_queue, cl_kernel, cl_uint dimensions, const size_t* offset,
                            const size_t* global, const size_t* local, cl_uint waitCount, const cl_event* waitList,
                            cl_event* event);

} // namespace OpenCLSimulator
