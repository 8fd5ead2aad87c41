// Hand-written PTX, with results worked out by hand from NVIDIA's description of the instruction set.
#include "CUDAFixture.h"

#include <numeric>

namespace {

using PTX = CUDAFixture;
using Words = std::vector<uint32_t>;

// Leaves the thread's index in %r0, and its word of the output in %d0.
const std::string kOwnWord = "mov.u32 %r0, %tid.x; mul.wide.u32 %d0, %r0, 4; add.s64 %d0, %d0, %out;\n";

// Each snippet is the body of a kernel of its own. Some results worked out: 300 * 300 = 90000
// keeps its low 16 bits, 24464. A wrapping shift by 40 is one by 8, so 0x11223344 moves up a byte
// and takes in 0xaa from the other word. The selector 0x8741 picks, from the lowest byte up, bytes
// 1, 4 and 7, then the sign of byte 0 spread over a byte: 0x11, 0x44, 0x77, 0xff. Vectors fill
// from the low end, so bytes 4 and 2 pack into 0x00020004.
TEST_F(PTX, ComputesEachKindOfInstruction)
{
    // The result is in %r0, or in %d0 where the code names that.
    const std::pair<std::string, uint64_t> cases[] = {
        {"add.s32 %r0, 0x7fffffff, 1;", 0x80000000},
        {"add.sat.s32 %r0, 0x7fffffff, 1;", 0x7fffffff},
        {"sub.s64 %d0, 0x100000000, 1;", 0xffffffff},
        {"mul.lo.s16 %h0, 300, 300; cvt.u32.u16 %r0, %h0;", 90000 - 65536},
        {"mul.hi.s32 %r0, -2, 0x40000001;", 0xffffffff},
        {"mul.hi.u32 %r0, -2, 0x40000001;", 0x40000000},
        {"mul.hi.s64 %d0, -4, 0x4000000000000001;", 0xfffffffffffffffe},
        {"mul.hi.u64 %d0, -1, 5;", 4},
        {"mul.wide.s32 %d0, -3, 0x40000000;", 0xffffffff40000000},
        {"mul.wide.u16 %r0, 0xffff, 0xffff;", 0xfffe0001},
        {"mul24.lo.s32 %r0, 0x01ffffff, 5;", 0xfffffffb},
        {"mad.lo.s32 %r0, -3, 4, 20;", 8},
        {"mad.wide.u32 %d0, -1, 2, 2;", 0x200000000},
        {"div.s32 %r0, -7, 2;", 0xfffffffd},
        {"div.s32 %r0, 0x80000000, -1;", 0x80000000},
        {"div.u32 %r0, 7, 0;", 0xffffffff},
        {"rem.s32 %r0, -7, 4;", 0xfffffffd},
        {"min.s32 %r1, -1, 1; max.u32 %r2, -2, 1; sub.s32 %r0, %r1, %r2;", 1},
        {"abs.s32 %r1, -5; neg.s32 %r0, %r1;", 0xfffffffb},
        {"and.b32 %r1, 12, 10; or.b32 %r1, %r1, 9; xor.b32 %r1, %r1, 3; not.b32 %r0, %r1;", 0xfffffff5},
        {"shl.b32 %r0, 1, 32;", 0},
        {"shr.s32 %r0, 0x80000000, 40;", 0xffffffff},
        {"shr.u32 %r0, 0x80000000, 31;", 1},
        {"shr.s16 %h0, 0x8000, 4; cvt.u32.u16 %r0, %h0;", 0xf800},
        {"shf.l.wrap.b32 %r0, 0xaabbccdd, 0x11223344, 40;", 0x223344aa},
        {"shf.r.clamp.b32 %r0, 0xaabbccdd, 0x11223344, 40;", 0x11223344},
        {"bfe.u32 %r0, 0x12345a78, 8, 4;", 0xa},
        {"bfe.s32 %r0, 0x12345a78, 8, 4;", 0xfffffffa},
        {"bfe.s32 %r0, 0x80000000, 28, 8;", 0xfffffff8},
        {"bfi.b32 %r0, 0xfab, 0x12345678, 8, 8;", 0x1234ab78},
        {"prmt.b32 %r0, 0x33221180, 0x77665544, 0x8741;", 0xff774411},
        {"brev.b32 %r1, 6; clz.b32 %r2, %r1; popc.b64 %r3, -1; add.s32 %r0, %r2, %r3;", 65},
        // (1 + 2^-12)^2 - (1 + 2^-11) is 2^-24, which only a fused operation keeps.
        {"fma.rn.f32 %r0, 0f3F800800, 0f3F800800, 0fBF801000;", 0x33800000},
        {"mul.rn.f32 %f0, 0f3F800800, 0f3F800800; add.f32 %r0, %f0, 0fBF801000;", 0},
        {"div.rn.f64 %d0, 1.0, 0d4008000000000000;", 0x3fd5555555555555},
        {"min.f32 %f0, 0f7FC00000, 2.0; max.f32 %r0, %f0, 0f7FC00000;", 0x40000000},
        {"min.f32 %r0, 0f00000000, 0f80000000;", 0x80000000},
        {"add.sat.f32 %r0, 0.75, 0.5;", 0x3f800000},
        {"mul.f32 %r0, 0f00800000, 0.5;", 0x00400000},
        {"mul.ftz.f32 %r0, 0f00800000, -0.5;", 0x80000000},
        {"mul.ftz.f32 %r0, 0f00400000, 4.0;", 0},
        {"lg2.approx.f32 %f0, 8.0; ex2.approx.ftz.f32 %f0, %f0; rcp.rn.f32 %r0, %f0;", 0x3e000000},
        {"sqrt.rn.f32 %f0, 16.0; rsqrt.approx.f32 %r0, %f0;", 0x3f000000},
        {"setp.lt.s32 %p0, -1, 0; setp.lo.u32 %p1, -1, 0; xor.pred %p0, %p0, %p1; selp.b32 %r0, 5, 6, %p0;", 5},
        {"setp.ne.f32 %p0, 0f7FC00000, 1.0; not.pred %p0, %p0; selp.b32 %r0, 5, 6, %p0;", 5},
        {"set.geu.u32.f32 %r0, 0f7FC00000, 1.0;", 0xffffffff},
        {"mov.pred %p0, -1; mov.u32 %r0, 1; @!%p0 mov.u32 %r0, 2; @%p0 add.s32 %r0, %r0, 10;", 11},
        {"cvt.rni.s32.f32 %r0, 2.5;", 2},
        {"cvt.rmi.s32.f32 %r0, -2.5;", 0xfffffffd},
        {"cvt.rzi.s32.f32 %r0, 0f4F800000;", 0x7fffffff},
        {"cvt.rzi.u32.f32 %r0, -3.0;", 0},
        {"cvt.rzi.s32.f32 %r0, 0f7FC00000;", 0},
        {"cvt.rpi.u8.f32 %r0, 300.0;", 255},
        {"cvt.rpi.f32.f32 %r0, 1.25;", 0x40000000},
        {"cvt.sat.f32.f32 %r0, 0f7FC00000;", 0},
        {"cvt.rn.f32.s32 %r0, 16777219;", 0x4b800002},
        {"cvt.rz.f32.s32 %r0, -16777219;", 0xcb800001},
        {"cvt.rp.f32.f64 %r0, 0d3FF0000000000001;", 0x3f800001},
        {"cvt.s64.s8 %d0, 0x180;", 0xffffffffffffff80},
        {"cvt.sat.u8.s32 %r0, -4;", 0},
        {"cvt.rn.f16.f32 %h0, 0f3F803000; cvt.u32.u16 %r0, %h0;", 0x3c02},
        {"cvt.rz.f16.f32 %h0, 0fBF803000; cvt.u32.u16 %r0, %h0;", 0xbc01},
        {"cvt.rn.f16.f32 %h0, 65520.0; cvt.u32.u16 %r0, %h0;", 0x7c00},
        {"cvt.rz.f16.f32 %h0, 100000.0; cvt.u32.u16 %r0, %h0;", 0x7bff},
        {"cvt.rn.f16.f32 %h0, 0f34400000; cvt.u32.u16 %r0, %h0;", 3},
        {"mov.b16 %h0, 0x8003; cvt.f32.f16 %r0, %h0;", 0xb4400000},
        {"mov.b16 %h0, 0x7c00; cvt.f32.f16 %r0, %h0;", 0x7f800000},
        {"mov.b64 {%r1, %r2}, 0x1122334455667788; mov.b64 %d0, {%r2, %r1};", 0x5566778811223344},
        {"mov.u32 %r0, 1; { .reg .b32 %r0, t; mov.u32 %r0, 2; } .pragma \"nounroll\"; /* } */", 1},
        {"st.global.v2.u16 [%out], {0x8001, 0x7f02}; ld.s8 %d0, [%out+1];", 0xffffffffffffff80},
        {"st.u32 [%out], 0x04030201; add.s64 %d1, %out, 4; ld.global.nc.v4.u8 {%h0, %h1, %h2, %h3}, [%d1+-4];"
         "mov.b32 %r0, {%h3, %h1};",
         0x00020004},
    };
    // One buffer serves all the cases, since each of them overwrites its 8 bytes in full.
    const CUdeviceptr out = Allocate(8);
    for (const auto& [code, expected] : cases) {
        // A snippet that mentions %d0 anywhere must leave its result there. For the others %r0 is
        // widened without its sign, so a 32-bit -3 is expected as 0xfffffffd with an empty upper
        // half. Comparing 64 bits also catches stray high bits in the wide results.
        const char* widen = code.find("%d0") == std::string::npos ? "cvt.u64.u32 %d0, %r0;" : "";
        EXPECT_CUDA(Launch(Load(Text(code + widen + "st.global.u64 [%out], %d0;")), out));
        EXPECT_EQ(Download<uint64_t>(out, 1)[0], expected) << code;
    }
}

// Threads take different numbers of turns through the loop, so each needs its own position in the
// code as well as its own registers. Thread 0 leaves the loop at once and stores 0.
TEST_F(PTX, ThreadsOfAWarpGoTheirOwnWays)
{
    // Thread n sums 1 to n. Thread 3 leaves early, and thread 5 takes a detour that lies behind the end.
    CUfunction kernel = Load(Text(kOwnWord + R"(
        setp.eq.s32 %p0, %r0, 3; @%p0 ret;
        mov.u32 %r1, 0;
        setp.eq.s32 %p0, %r0, 5; @%p0 bra DETOUR;
    LOOP:
        setp.eq.s32 %p1, %r0, 0; @%p1 bra DONE;
        add.s32 %r1, %r1, %r0; sub.s32 %r0, %r0, 1; bra.uni LOOP;
    DONE:
        st.global.u32 [%d0], %r1; ret;
    DETOUR:
        mov.u32 %r1, 1000; bra LOOP;)"));
    // Forty threads are more than a warp of 32, so a second, partly filled warp runs as well.
    const CUdeviceptr out = Allocate(40 * 4);
    EXPECT_CUDA(Launch(kernel, out, 40));

    Words expected(40);
    for (uint32_t n = 0; n < expected.size(); ++n)
        expected[n] = n * (n + 1) / 2;
    // Thread 3 returns before its store, so its word keeps the pattern that new allocations are
    // filled with.
    expected[3] = 0xcdcdcdcd;
    // The detour starts the sum at 1000 and then joins the loop, which adds 5 + 4 + 3 + 2 + 1 =
    // 15.
    expected[5] = 1015;
    EXPECT_EQ(Download<uint32_t>(out, 40), expected);
}

// The kernel flattens block and thread coordinates into one index, with the thread's x running
// fastest, and adds that index to its own word. Since the words start at zero, a thread that ran
// twice would leave double its index, and one that was skipped would leave 0.
TEST_F(PTX, EveryThreadOfALargeGridRunsOnce)
{
    CUfunction kernel = Load(Text(R"(
        mad.lo.s32 %r0, %ctaid.z, %nctaid.y, %ctaid.y; mad.lo.s32 %r0, %r0, %nctaid.x, %ctaid.x;
        mad.lo.s32 %r0, %r0, %ntid.z, %tid.z; mad.lo.s32 %r0, %r0, %ntid.y, %tid.y;
        mad.lo.s32 %r0, %r0, %ntid.x, %tid.x; mad.wide.u32 %d0, %r0, 4, %out;
        ld.global.u32 %r1, [%d0]; add.s32 %r1, %r1, %r0; st.global.u32 [%d0], %r1;)"));
    // 6000 blocks of 70 threads make 420000 words, one for each thread.
    Words expected(50 * 40 * 3 * 7 * 5 * 2);
    CUdeviceptr out = Upload(expected);
    // The launch takes an array of pointers to the parameters, hence the address of `out` rather
    // than its value.
    void* arguments[] = {&out};
    EXPECT_CUDA(cuLaunchKernel(kernel, 50, 40, 3, 7, 5, 2, 0, nullptr, arguments, nullptr));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_TRUE(Download<uint32_t>(out, expected.size()) == expected);
}

// Thread n stores 2n in one shared array and 3n in the other, then reads the words of thread 69 -
// n from both. Without the barrier it could read them before its partner had written. All threads
// keep n at the same local address, so shared storage there would return another thread's number.
// The second array is reached through a generic address, which must lead to the same shared
// memory.
TEST_F(PTX, SharedMemoryCrossesABarrierAndLocalMemoryStaysPrivate)
{
    // Thread n gives n + 2 (69 - n) + 3 (69 - n).
    CUfunction kernel = Load(Text(kOwnWord + R"(
        .shared .align 4 .b8 fixed[280];
        .local .align 4 .b8 depot[8];
        mov.u64 %d1, fixed; mov.u64 %d2, dynamic; cvta.shared.u64 %d2, %d2;
        st.local.u32 [depot+4], %r0;
        mad.wide.u32 %d3, %r0, 4, %d1; mul.lo.s32 %r1, %r0, 2; st.shared.u32 [%d3], %r1;
        mad.wide.u32 %d3, %r0, 4, %d2; mul.lo.s32 %r1, %r0, 3; st.u32 [%d3], %r1;
        bar.sync 0;
        sub.s32 %r0, 69, %r0;
        mad.wide.u32 %d3, %r0, 4, %d1; ld.shared.u32 %r1, [%d3];
        mad.wide.u32 %d3, %r0, 4, %d2; ld.u32 %r2, [%d3];
        ld.local.u32 %r3, [depot+4];
        add.s32 %r1, %r1, %r2; add.s32 %r1, %r1, %r3; st.global.u32 [%d0], %r1;)",
                                  ".extern .shared .align 4 .b8 dynamic[];"));
    const CUdeviceptr out = Allocate(280);
    // The text gives `dynamic` no size, so the launch has to supply one: 70 words of 4 bytes.
    EXPECT_CUDA(Launch(kernel, out, 70, 1, 280));
    const Words words = Download<uint32_t>(out, 70);
    // Thread 0 gets 0 + 138 + 207 = 345 and thread 69 gets 69 + 0 + 0, so the sum drops by 4 per
    // thread.
    for (uint32_t n = 0; n < words.size(); ++n)
        EXPECT_EQ(words[n], 345 - 4 * n);
}

// The kernel copies two words of the table, the bits of the float and the table's third word to
// the output, so one download shows both the initial values and the host's change.
TEST_F(PTX, ModuleVariablesAreInitialisedAndCanBeWrittenByTheHost)
{
    CUfunction kernel = Load(Text("ld.const.v2.u32 {%r0, %r1}, [table]; ld.global.u32 %r2, [one];"
                                  "ld.const.u32 %r3, [table+8]; st.v4.u32 [%out], {%r0, %r1, %r2, %r3};",
                                  ".const .align 8 .b8 table[12] = {1, 2}; .visible .global .f32 one = 1.0;"));
    CUdeviceptr table = 0;
    size_t size = 0;
    EXPECT_CUDA(cuModuleGetGlobal(&table, &size, mModule, "table"));
    EXPECT_EQ(size, 12u);
    const uint32_t seven = 7;
    // The table is constant to kernels only; the host may write it through its address. This has
    // to happen before the launch that reads it.
    EXPECT_CUDA(cuMemcpyHtoD(table + 8, &seven, 4));
    const CUdeviceptr out = Allocate(16);
    EXPECT_CUDA(Launch(kernel, out));
    // The initialiser sets single bytes: 1 and 2 form the little-endian word 0x201, and the bytes
    // not listed are zero. The float 1.0 is loaded as its bits, 0x3f800000.
    EXPECT_EQ(Download<uint32_t>(out, 4), (Words{0x201, 0, 0x3f800000, 7}));
}

// The kernel takes its coordinates from the buffer and overwrites them with the first two channels
// of the sample. The module is loaded once, and later bindings and modes change what the same
// kernel sees.
TEST_F(PTX, SamplesTextures)
{
    CUfunction kernel = Load(Text("ld.v2.f32 {%f0, %f1}, [%out]; mov.u64 %d1, image;"
                                  "tex.2d.v4.f32.f32 {%f0, %f1, %f2, %f3}, [%d1, {%f0, %f1}];"
                                  "st.v2.f32 [%out], {%f0, %f1};",
                                  ".global .texref image;"));
    CUtexref texture = nullptr;
    EXPECT_CUDA(cuModuleGetTexRef(&texture, mModule, "image"));
    // Binds a square of texels whose rows start 32 bytes apart, whatever their width.
    const auto bind = [&](CUarray_format format, unsigned channels, CUdeviceptr address, size_t side) {
        const CUDA_ARRAY_DESCRIPTOR shape = {side, side, format, channels};
        EXPECT_CUDA(cuTexRefSetAddress2D(texture, &shape, address, 32));
    };
    const auto sample = [&](float x, float y) {
        const CUdeviceptr out = Upload(std::vector{x, y});
        EXPECT_CUDA(Launch(kernel, out));
        return Download<float>(out, 2);
    };

    // Integer texels are read as fractions of their largest value: 51 / 255 and, further down,
    // 13107 / 65535 are both 0.2.
    bind(CU_AD_FORMAT_UNSIGNED_INT8, 2, Upload(std::vector<uint8_t>{255, 51}), 1);
    EXPECT_EQ(sample(0, 0), (std::vector{1.0f, 0.2f}));
    bind(CU_AD_FORMAT_UNSIGNED_INT16, 2, Upload(std::vector<uint16_t>{13107, 65535}), 1);
    EXPECT_EQ(sample(0, 0), (std::vector{0.2f, 1.0f}));
    // Half-precision texels keep their value and range: 0x3800 is 0.5 and 0xc000 is -2.
    bind(CU_AD_FORMAT_HALF, 4, Upload(std::vector<uint16_t>{0x3800, 0xc000, 0, 0}), 1);
    EXPECT_EQ(sample(0, 0), (std::vector{0.5f, -2.0f}));

    // A row of 32 bytes holds 8 floats, so the second row starts at element 8. The texels are 256
    // and 512 above 1024 and 2048, and the zeros between them are padding that no sample may show.
    bind(CU_AD_FORMAT_FLOAT, 1, Upload(std::vector<float>{256, 512, 0, 0, 0, 0, 0, 0, 1024, 2048}), 2);
    // Without filtering the coordinates are rounded down, here to texel (1, 0).
    EXPECT_EQ(sample(1.99f, 0.99f)[0], 512);
    // Coordinates outside are clamped to the nearest edge, here to texel (0, 1), even when they
    // are far too large for an integer.
    EXPECT_EQ(sample(-5, 1e30f)[0], 1024);
    EXPECT_CUDA(cuTexRefSetFilterMode(texture, CU_TR_FILTER_MODE_LINEAR));
    // Texel centres lie at halves, so (1, 1) is equally far from all four: 3840 / 4 = 960.
    EXPECT_EQ(sample(1, 1)[0], 960);
    // Sampling at x = 0.8 lies 0.3 past the first centre. 0.3 * 256 = 76.8 rounds to 77, and the
    // texels differ by 256, so 77 is added.
    EXPECT_EQ(sample(0.8f, 0.5f)[0], 256 + 77) << "a weight of 0.3 is held as 77/256";
    // Half a texel before the first centre, the neighbours outside clamp to the same texel and
    // change nothing.
    EXPECT_EQ(sample(0, 0)[0], 256);
    // Only x changes its mode. The neighbour to the left now counts as 0 and takes half the
    // weight, while y still clamps: 256 / 2 = 128.
    EXPECT_CUDA(cuTexRefSetAddressMode(texture, 0, CU_TR_ADDRESS_MODE_BORDER));
    EXPECT_EQ(sample(0, 0)[0], 128);

    // A row takes 8 * 4 = 32 bytes and both rows 64, so the allocation below has one byte too few
    // after offset 512.
    const CUDA_ARRAY_DESCRIPTOR shape = {8, 2, CU_AD_FORMAT_FLOAT, 1};
    const CUdeviceptr memory = Allocate(512 + 63);
    EXPECT_TRUE(Rejected(cuTexRefSetAddress2D(texture, &shape, memory + 256, 32), "misaligned"));
    // 48 bytes would hold a row, so it is the alignment of the pitch that is refused, not its
    // size.
    EXPECT_TRUE(Rejected(cuTexRefSetAddress2D(texture, &shape, memory, 48), "pitch 0x30 is misaligned"));
    // Offset 512 passes the alignment check that 256 failed, which leaves the missing last byte as
    // the reason.
    EXPECT_TRUE(Rejected(cuTexRefSetAddress2D(texture, &shape, memory + 512, 32), "outside"));
}

// A launch reports success even if its kernel will fault. The fault comes out at the next
// synchronisation, and from then on launches fail until the restart.
TEST_F(PTX, AFaultSaysWhatAndWhereAndFailsAllLaterWork)
{
    // The output holds 140 bytes, or 35 words, so of 40 threads number 35 is the first to store
    // outside. A load of 8 bytes at offset 136 starts inside and ends 4 bytes past the end. One of
    // 16 bytes at offset 8 is misaligned, as a vector must be aligned to its full size. The shared
    // access at a+8 is checked against `a` alone, although `b` is shared memory too. In the
    // barrier case threads 0 to 2 wait at one barrier and the rest at the other.
    const std::pair<std::string, std::string> cases[] = {
        {kOwnWord + "st.u32 [%d0], 0;",
         "kernel k, line 9, block (0, 0, 0), thread (35, 0, 0): a store of 4 bytes at 0x"},
        {"ld.u8 %r0, [%out+-1];", "outside every allocation"},
        {"ld.v2.u32 {%r0, %r1}, [%out+136];", "outside every allocation"},
        {"ld.v4.f32 {%f0, %f1, %f2, %f3}, [%out+8];", "misaligned"},
        {"ld.shared.u32 %r0, [%out];", "another state space"},
        {"st.u32 [table], 0;", "read-only"},
        {".shared .u32 a[2]; .shared .u32 b[2]; st.shared.u32 [a+8], 0;", "offset 8 from one of 8 bytes"},
        {".local .u32 a[2]; ld.local.u32 %r0, [a+8];", "outside every allocation"},
        {"tex.2d.v4.f32.f32 {%f0, %f1, %f2, %f3}, [image, {%f0, %f1}];", "not bound"},
        {"setp.lt.u32 %p0, %tid.x, 3; @%p0 bar.sync 0; @!%p0 bar.sync 0;", "another barrier"},
        {"AGAIN: bra AGAIN;", "does not end"},
    };
    for (const auto& [code, message] : cases) {
        // The last case branches to itself forever, so a limit on branches has to end it.
        Simulation::Set("CUDA_MAX_BRANCHES", 1000);
        CUfunction kernel = Load(Text(code, ".const .u32 table; .global .texref image;"));
        const CUdeviceptr out = Allocate(140);
        EXPECT_CUDA(Launch(kernel, out, 40));
        EXPECT_TRUE(Rejected(cuCtxSynchronize(), message)) << code;
        // The kernel is not at fault here: the earlier failure makes the context refuse further
        // work.
        EXPECT_EQ(Launch(kernel, out), CUDA_ERROR_LAUNCH_FAILED);
        // Without this the next case would meet the failed context instead of its own fault.
        Restart();
    }
}

// Text is refused when the module is loaded, before anything can be launched. Some of it is valid
// PTX, such as add.rz.f32, but lies outside what the simulator runs, and it is named in the
// message rather than skipped.
TEST_F(PTX, RefusesTextThatItCannotRun)
{
    // A kernel that loads as it stands. Cutting three characters off its end leaves the cut as the
    // only reason for a refusal.
    const std::string whole = Text("mov.u32 %r0, 1;");
    const std::pair<std::string, std::string> cases[] = {
        {Text("vote.all.pred %p0, %p1;"), "line 8: unknown instruction 'vote.all.pred'"},
        {Text("add.rz.f32 %f0, %f0, %f0;"), "unknown instruction 'add.rz.f32'"},
        {Text("add.s32 %r0, %r1;"), "takes 3 operands"},
        {Text("mov.u32 %r9, 0;"), "unknown name '%r9'"},
        {Text("bra NOWHERE;"), "unknown label"},
        {Text("", ".const .b8 a[1] = {1, 2};"), "too many values"},
        {whole.substr(0, whole.size() - 3), "ends too early"},
        {"", "ends too early"},
        {"\177ELF", "expected '.version'"},
    };
    // Only the message decides which check refused the text, so each case is matched against its
    // own wording.
    for (const auto& [text, message] : cases)
        EXPECT_TRUE(Rejected(cuModuleLoadData(&mModule, text.c_str()), message)) << text;
}

} // namespace
