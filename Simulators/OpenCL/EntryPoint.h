// What every entry point does around its own work, derived from the types of its arguments.
#pragma once

#include "Bodies.h"
#include "Simulation/Simulation.h"

#include <new>
#include <tuple>
#include <utility>

namespace OpenCLSimulator {

/// What an entry point does to the layer's records, beyond what the types of its arguments tell.
enum class Role
{
    kWork,
    kTransfer,
    kUnmap,
    kRetain,
    kRelease,
};

template <auto kSlot, auto kBody, Role kRole, typename = std::decay_t<decltype(std::declval<cl_icd_dispatch>().*kSlot)>>
class EntryPoint;

/// The entry point in the member `kSlot` of the dispatch table. It checks every handle among the arguments, fails when
/// that is planned, runs `kBody` and registers the handle and the event that the call returns.
///
/// `kBody` takes a Call and the application's arguments, less the pointer for the error code; it fails by throwing,
/// or by returning a code. Where it is null the call goes to the runtime as it is.
template <auto kSlot, auto kBody, Role kRole, typename Result, typename... Arguments>
class EntryPoint<kSlot, kBody, kRole, Result(CL_API_CALL*)(Arguments...)>
{
public:
    /// `failure` is the code of a planned failure.
    static void Install(cl_icd_dispatch& table, const char* name, cl_int failure)
    {
        sName = name;
        sFailure = failure;
        table.*kSlot = Enter;
    }

private:
    using Tuple = std::tuple<Arguments...>;
    static constexpr bool kReturnsCode = std::is_same_v<Result, cl_int>;
    static constexpr size_t kInputs = sizeof...(Arguments) - (kReturnsCode ? 0 : 1);

    static Result CL_API_CALL Enter(Arguments... arguments)
    {
        const Tuple all(arguments...);
        Result result{};
        cl_int code = CL_SUCCESS;
        try {
            result = Run(all, std::make_index_sequence<kInputs>());
        } catch (const Refusal& refusal) {
            code = refusal.mCode;
        } catch (const Misuse& misuse) {
            Simulation::ReportViolation(sName, misuse.mWhat);
            code = misuse.mCode;
        } catch (const std::bad_alloc&) {
            code = CL_OUT_OF_HOST_MEMORY;
        }

        if constexpr (kReturnsCode) {
            return code;
        } else {
            if (cl_int* codeOut = std::get<kInputs>(all))
                *codeOut = code;
            return result;
        }
    }

    template <size_t... kIndex>
    static Result Run(const Tuple& all, std::index_sequence<kIndex...>)
    {
        const RuntimeScope scope;
        Call call;
        (CheckArgument<kIndex>(call, all), ...);
        if (Simulation::BeginCall(sName)) {
            if constexpr (kRole == Role::kRelease)
                Simulation::HandleReleaseRefused(kKindOf<Arguments...>.mName, std::get<0>(all));
            else if constexpr (kRole == Role::kUnmap)
                ExcuseMapping(*call.Use<Memory>(std::get<cl_mem>(all)), std::get<void*>(all));
            call.FailAsPlanned(sFailure);
        }
        if constexpr (kRole == Role::kRetain || kRole == Role::kRelease)
            AddReferences(std::get<0>(all), kRole == Role::kRetain ? 1 : -1);

        const Result result = Work(call, std::get<kIndex>(all)...);
        if constexpr (kReturnsCode)
            Check(result);

        (RegisterIfEvent(call, std::get<kIndex>(all)), ...);
        if constexpr (std::is_same_v<Result, cl_event>) {
            RegisterEvent(call, result);
        } else if constexpr (CountedHandle<Result>) {
            if (!call.mCreated)
                call.NewRecord<Object>();
            Register(kKindOf<Result>, result, call.mCreated);
        }
        return result;
    }

    template <typename... Inputs>
    static Result Work(Call& call, Inputs... inputs)
    {
        if constexpr (!std::is_null_pointer_v<decltype(kBody)>)
            return kBody(call, inputs...);
        else if constexpr (kReturnsCode)
            return (GetRuntime().*kSlot)(ForRuntime(inputs)...);
        else
            return Create(GetRuntime().*kSlot, ForRuntime(inputs)...);
    }

    template <size_t kIndex>
    static void CheckArgument(Call& call, const Tuple& all)
    {
        using T = std::tuple_element_t<kIndex, Tuple>;
        if constexpr (kRole == Role::kTransfer && std::is_same_v<T, cl_mem>) {
            CheckTransferable(*call.Use<Memory>(std::get<kIndex>(all)));
        } else if constexpr (CountedHandle<T>) {
            call.Use(std::get<kIndex>(all));
        } else if constexpr (std::is_same_v<T, cl_device_id>) {
            // Where a null device is not allowed, the runtime or the body says so.
            if (std::get<kIndex>(all))
                call.Use(std::get<kIndex>(all));
        } else if constexpr (std::is_same_v<T, const cl_event*>) {
            call.UseEvents(std::get<kIndex - 1>(all), std::get<kIndex>(all));
        }
    }

    template <typename T>
    static T ForRuntime(T argument)
    {
        if constexpr (std::is_same_v<T, cl_device_id>)
            return argument ? GetRuntime().mDevice : nullptr;
        else
            return argument;
    }

    template <typename T>
    static void RegisterIfEvent(const Call& call, T argument)
    {
        if constexpr (std::is_same_v<T, cl_event*>) {
            if (argument)
                RegisterEvent(call, *argument);
        }
    }

    static inline const char* sName = nullptr;
    static inline cl_int sFailure = CL_SUCCESS;
};

} // namespace OpenCLSimulator
