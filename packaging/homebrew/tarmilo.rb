# Homebrew's formula of tarmilo: the binary and its manual page, built with CMake from a tagged
# release or from the repository's HEAD. Homebrew takes formulae from a tap only: docs/macos.md
# says how to install this one from the source tree.
class Tarmilo < Formula
  # The repository's public address, from which the addresses below are made: set it when the
  # project is published.
  DEPOT = "https://github.com/OWNER/tarmilo".freeze

  desc "Watches an application's web views through the accessibility interface"
  homepage DEPOT
  # A release: its tag's tarball, and that tarball's checksum, written when the tag is made
  # (shasum -a 256). Until the first release, the placeholder below fails the download's check:
  # install with --HEAD.
  url "#{DEPOT}/archive/refs/tags/v1.0.0.tar.gz"
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"
  head "#{DEPOT}.git", branch: "main"

  depends_on "cmake" => :build
  depends_on "nlohmann-json" => :build
  depends_on "pkgconf" => :build
  depends_on :macos
  depends_on "utf8proc"

  def install
    # Homebrew's utf8proc, linked, rather than the copy that a Mac build otherwise fetches and
    # builds into the binary; the binary alone, without the tests and the demo application.
    system "cmake", "-S", ".", "-B", "build", "-DTARMILO_TESTS=OFF", "-DTARMILO_UTF8PROC_INTEGRE=OFF",
           *std_cmake_args
    system "cmake", "--build", "build", "--target", "tarmilo"
    # The binary into bin, its manual page into share/man/man1, the schema of its lines into
    # share/tarmilo and the protocol page into share/doc/tarmilo.
    system "cmake", "--install", "build"
  end

  test do
    # "tarmilo VERSION (protocole N)": the project's version, the tag's for a release.
    annonce = shell_output("#{bin}/tarmilo --version")
    assert_match(/\Atarmilo \d+\.\d+\.\d+ \(protocole \d+\)$/, annonce)
    assert_match "tarmilo #{version} ", annonce unless version.head?
    assert_path_exists man1/"tarmilo.1"
    # The manual page names the schema where it is installed, under Homebrew's prefix.
    schema = pkgshare/"tarmilo.schema.json"
    assert_path_exists schema
    assert_match schema.to_s, (man1/"tarmilo.1").read.gsub("\\-", "-")
    # The window list needs no accessibility permission: one "fenetres" line, then status 0.
    assert_match '"type":"fenetres"', shell_output("#{bin}/tarmilo fenetres")
  end
end
