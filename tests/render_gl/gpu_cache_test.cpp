// What the driver works out once, kept between launches (sprite mipmap
// chains, linked programs): what is kept must give the very picture the
// driver's own work gives, be what is actually drawn from, and an entry
// that does not hold up must never be used.
#include "engine/render/gl/gpu_cache.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/io/read_file.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/gl/program.h"
#include "engine/render/gl/resources.h"
#include "engine/render/gl/sprites.h"
#include "tests/render_gl/gl_scene.h"

namespace rgl {
namespace {

namespace fs = std::filesystem;

// A folder path of this test's own: the process id keeps parallel runs apart, and what an earlier
// run left is deleted. The folder itself is not created here, so the first Store also shows that
// the cache can make it.
std::string FreshDir(const char* what) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path d = fs::path(::testing::TempDir()) /
                       (std::string("gpu_cache_") + info->name() + "_" + what + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    return d.string();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller loads it.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(GpuCacheFile, KeepsWhatWasStoredAndRefusesAnyEntryThatDoesNotHoldUp) {
    const std::string dir = FreshDir("file");
    const gl::GpuCache cache(dir, "vendor|renderer|1.0|");
    const std::string payload(300, '\x5a');
    ASSERT_TRUE(cache.Store("mips", "rgba8 4x4 1234", payload));
    std::string got;
    ASSERT_TRUE(cache.Load("mips", "rgba8 4x4 1234", got));
    EXPECT_EQ(got, payload);
    // got still holds the payload from the load above, so the emptiness check after this shows
    // that a refused load clears its output.
    EXPECT_FALSE(gl::GpuCache(dir, "vendor|renderer|1.1|").Load("mips", "rgba8 4x4 1234", got))
        << "another driver's results are not this one's";
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(cache.Load("mips", "rgba8 4x4 1235", got)) << "nor another picture's";

    std::string whole;
    // Every damaged case below starts from these intact file bytes, so each differs from a good
    // entry only in the way its label says.
    ASSERT_TRUE(eng::io::ReadFile(cache.PathOf("mips", "rgba8 4x4 1234"), whole));
    const struct {
        const char* damage;
        std::string bytes;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() - 1)},
        {"cut inside the header", whole.substr(0, 12)},
        {"a byte more", whole + "x"},
        {"a payload byte changed", whole.substr(0, whole.size() - 1) + "\x5b"},
        {"the identity changed",
         [&] {
             std::string b = whole;
             // Flips one bit and leaves the length alone, so a check of the size could not catch
             // it.
             b[20] ^= 1;
             return b;
         }()},
        {"another magic", "XLCACHE1" + whole.substr(8)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        WriteBytes(cache.PathOf("mips", "rgba8 4x4 1234"), c.bytes);
        EXPECT_FALSE(cache.Load("mips", "rgba8 4x4 1234", got)) << c.damage;
        EXPECT_TRUE(got.empty()) << c.damage;
    }

    // A folder that cannot be made: nothing kept, nothing found, no harm.
    WriteBytes(dir + "/plain-file", "x");
    // The parent of this folder is a regular file, so no directory can be created under it.
    const gl::GpuCache blocked(dir + "/plain-file/gpu", "d");
    EXPECT_FALSE(blocked.Store("mips", "w", payload));
    EXPECT_FALSE(blocked.Load("mips", "w", got));
    EXPECT_FALSE(gl::GpuCache().Load("mips", "w", got)) << "no folder: keeps nothing";
    fs::remove_all(dir);
}

class KeptDriverWork : public GlScene {
protected:
    void SetUp() override {
        GlScene::SetUp();
        BlackSky();
        GameObject* root = e.CreateObject("Canvas");
        root->AddComponent<Canvas>();
        // Drawn at a fraction of their size, so the smaller levels show.
        const char* sprites[] = {"coin", "button", "hand", "panel"};
        // The boxes start at x = 60, 310, 560 and 810 and are 90 wide, so none overlap. The canvas
        // is 1080 units wide and the picture 270 pixels, which makes each sprite about 22 pixels
        // across.
        for (int i = 0; i < 4; ++i)
            UiRect(e, root, sprites[i], {60.0f + 250.0f * static_cast<float>(i), 800}, {90, 90})
                ->AddComponent<Image>()
                ->sprite = sprites[i];
    }

    // Each call stands for one launch: a new renderer draws the scene and is destroyed, so only
    // the files in cacheDir can carry driver work to the next call. The target lives outside the
    // inner block because its pixels are read after the renderer is gone.
    std::vector<uint8_t> Draw(const std::string& cacheDir) {
        constexpr int w = 270, h = 480;
        std::string err;
        gl::OffscreenTarget target;
        EXPECT_TRUE(target.Create(w, h, err)) << err;
        std::vector<uint8_t> rgba;
        {
            gl::GlRenderer r;
            r.SetCacheDir(cacheDir);
            EXPECT_TRUE(r.Init(err) || r.ready()) << err;
            r.SetTarget(target.framebuffer(), w, h);
            r.Draw(e);
        }
        target.Read(rgba);
        return rgba;
    }

    // Counts files named kind, a dash, anything, then .bin; rfind from position 0 is a prefix
    // test. With the error code a missing folder gives an empty walk and a count of 0 instead of
    // an exception.
    static int Entries(const std::string& dir, const std::string& kind) {
        int n = 0;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(dir, ec))
            n += f.path().filename().string().rfind(kind + "-", 0) == 0 && f.path().extension() == ".bin";
        return n;
    }
};

TEST_F(KeptDriverWork, AKeptChainDrawsTheDriversOwnPictureAndIsTheOneDrawnFrom) {
    const std::string dir = FreshDir("gl");
    const std::vector<uint8_t> own = Draw("");
    EXPECT_EQ(Draw(dir), own) << "first launch: the driver makes the chains";
    EXPECT_EQ(Entries(dir, "mips"), 4) << "one kept per sprite";
    EXPECT_EQ(Entries(dir, "program"), 5) << "and one per program";
    // Equal pixels alone do not prove the cache was used, since chains made again would look the
    // same; the blackened chain below settles that.
    EXPECT_EQ(Draw(dir), own) << "next launch: drawn from the kept chains";

    // Kept chains that say black: the small sprites come out otherwise, so
    // they were drawn from the cache, not made again.
    TextureData coin;
    // The same pixels the renderer draws from are needed here, because the entry's key is worked
    // out from the texture by MipmapsOf.
    ASSERT_TRUE(gl::MakeSprite("coin", coin));
    const gl::GpuCache cache(dir, gl::GpuCache::CurrentDriver());
    std::string chain;
    ASSERT_TRUE(cache.Load("mips", gl::GpuResources::MipmapsOf(coin), chain));
    // Stored through the cache and at the same length, so the entry passes its checks and only the
    // picture in it is wrong. The good chain stays in memory for the last comparison.
    ASSERT_TRUE(cache.Store("mips", gl::GpuResources::MipmapsOf(coin), std::string(chain.size(), '\0')));
    EXPECT_NE(Draw(dir), own);

    // A torn entry is made again, drawn right, and written whole.
    const std::string path = cache.PathOf("mips", gl::GpuResources::MipmapsOf(coin));
    std::string bytes;
    ASSERT_TRUE(eng::io::ReadFile(path, bytes));
    // The file being torn is the black one. If it were still used the picture would differ from
    // the driver's, and if it were refused but not replaced the load below would fail.
    WriteBytes(path, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(Draw(dir), own);
    ASSERT_TRUE(cache.Load("mips", gl::GpuResources::MipmapsOf(coin), bytes));
    EXPECT_EQ(bytes, chain);
    fs::remove_all(dir);
}

TEST_F(KeptDriverWork, AProgramBinaryTheDriverRefusesIsCompiledAndKeptAnew) {
    const std::string dir = FreshDir("program");
    const gl::GpuCache cache(dir, gl::GpuCache::CurrentDriver());
    const std::string vs = "#version 300 es\nin vec3 aPosition;\nvoid main() { gl_Position = vec4(aPosition, 1.0); }\n";
    // This string hides the namespace alias fs, yet fs::remove_all at the end still compiles,
    // because a name before :: is looked up only among namespaces and types.
    const std::string fs = "#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    const std::string what = gl::Program::BinaryKey("flat", vs, fs);
    std::string err, kept;
    {
        gl::Program p;
        // The block ends this program's life before the entry is examined, and the second one
        // below starts from the same name, sources and cache, so it finds whatever was stored in
        // between.
        p.Start("flat", vs, fs, &cache);
        ASSERT_TRUE(p.Finish(err)) << err;
    }
    ASSERT_TRUE(cache.Load("program", what, kept)) << "linked once: kept";
    // Bytes that pass the checksum but are no program of this driver's.
    const std::string garbage = kept.substr(0, 4) + std::string(kept.size() - 4, '\x7f');
    // Going through Store gives the garbage a valid entry, so the cache hands it over and the
    // refusal has to come from the driver.
    ASSERT_TRUE(cache.Store("program", what, garbage));
    {
        gl::Program p;
        p.Start("flat", vs, fs, &cache);
        // Success here means the sources were compiled after all: a bad binary costs time but must
        // not fail the program.
        ASSERT_TRUE(p.Finish(err)) << err;
        EXPECT_TRUE(p.valid());
    }
    std::string again;
    ASSERT_TRUE(cache.Load("program", what, again));
    EXPECT_NE(again, garbage) << "written over with what the driver linked";
    // One trailing space changes nothing in what the shader does, but the key follows the source
    // text, so an edited shader cannot pick up an old binary.
    EXPECT_NE(gl::Program::BinaryKey("flat", vs, fs + " "), what) << "another source is another entry";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rgl
