#!/bin/bash
# The guides' check: what README.md and docs/*.md name must exist.
#
#   bash tools/docs-check.sh [ROOT]    # ROOT: the repository (default: this script's ../)
#
# Fails, with a line per problem (file:line: what), when one of those files names
#   - a relative link or picture, [text](path) or ![text](path), whose file or folder is
#     missing (resolved from the file's own folder; http:, https: and mailto: links are not
#     followed);
#   - a heading that is not there, in a link to #anchor or path.md#anchor (anchors as the
#     usual Markdown renderers make them: lower case, punctuation dropped, blanks as "-");
#   - in backticks, a path of the repository that does not exist: one word with a "/" whose
#     first part is a folder at the top of the repository (build folders and .demo/, which
#     the commands make, are not the repository's); a "*" in it must match a file;
#   - a command `bash PATH.sh` (in text, backticks or code blocks) whose script is missing.
# Fenced code blocks hold no links or paths to check, only commands. It checks that things
# exist; it counts nothing. ctest runs it as the test docs.check.
set -euo pipefail

root=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
cd "$root"

exec perl -CSD -Mutf8 -Mstrict -Mwarnings - README.md docs/*.md <<'PERL'
my @problems;

sub read_text {
    my ($file) = @_;
    open(my $in, '<:encoding(UTF-8)', $file) or return undef;
    local $/;
    my $text = <$in>;
    close $in;
    return $text;
}

# The text with fenced code blocks blanked out (newlines kept, so that offsets keep their
# line numbers).
sub prose {
    my ($text) = @_;
    my ($out, $fence) = ('', '');
    for my $line (split /(?<=\n)/, $text) {
        if ($fence eq '' && $line =~ /^ {0,3}(```+|~~~+)/) {
            $fence = substr($1, 0, 3);
            $line =~ s/[^\n]/ /g;
        } elsif ($fence ne '') {
            $fence = '' if $line =~ /^ {0,3}\Q$fence\E/;
            $line =~ s/[^\n]/ /g;
        }
        $out .= $line;
    }
    return $out;
}

# The anchors of a file's headings, with "-1", "-2" for repeated ones.
my %anchor_cache;
sub anchors {
    my ($file) = @_;
    return $anchor_cache{$file} if $anchor_cache{$file};
    my %anchors;
    my $text = read_text($file) // '';
    my %seen;
    for my $line (split /\n/, prose($text)) {
        next unless $line =~ /^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$/;
        my $slug = lc $1;
        $slug =~ s/\[([^\]]*)\]\([^)]*\)/$1/g;
        $slug =~ s/[^\p{Word}\- ]//g;
        $slug =~ s/ /-/g;
        my $n = $seen{$slug}++;
        $anchors{$n ? "$slug-$n" : $slug} = 1;
    }
    return $anchor_cache{$file} = \%anchors;
}

sub line_of {
    my ($text, $offset) = @_;
    return 1 + (substr($text, 0, $offset) =~ tr/\n//);
}

sub problem {
    my ($file, $text, $offset, $what) = @_;
    push @problems, sprintf('%s:%d: %s', $file, line_of($text, $offset), $what);
}

sub unescape {
    my ($s) = @_;
    $s =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    utf8::decode($s);
    return $s;
}

opendir(my $top, '.') or die "docs-check: cannot read the repository: $!\n";
my %folders = map { $_ => 1 }
    grep { -d $_ && !/^\.\.?$/ && !/^build/ && $_ ne '.demo' && $_ ne '.git' } readdir $top;
closedir $top;

for my $file (@ARGV) {
    my $text = read_text($file);
    if (!defined $text) {
        push @problems, "$file: cannot be read";
        next;
    }
    (my $dir = $file) =~ s{[^/]*$}{};

    # Commands, anywhere.
    while ($text =~ /\bbash\s+([A-Za-z0-9_.\/-]+\.sh)\b/g) {
        problem($file, $text, $-[1], "no script $1") unless -f $1;
    }

    # Paths in backticks; then the text without its code, for the links.
    my $prose = prose($text);
    my $plain = $prose;
    while ($prose =~ /(`+)(.+?)\1/gs) {
        my ($span, $start, $end) = ($2, $-[0], $+[0]);
        substr($plain, $start, $end - $start) =~ s/[^\n]/ /g;
        $span =~ s/^\s+|\s+$//g;
        next unless $span =~ m{^([A-Za-z0-9_.\@+-]+)/[A-Za-z0-9_.\@*+/-]*$};
        next unless $folders{$1};
        my @found = grep { -e $_ } glob($span =~ s/ /\\ /gr);
        problem($file, $text, $start, "no such file or folder: $span") unless @found;
    }

    while ($plain =~ /!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g) {
        my ($target, $at) = ($1, $-[0]);
        next if $target =~ /^(?:https?|mailto):/i;
        my ($path, $anchor) = $target =~ /^([^#]*)(?:#(.*))?$/;
        $path = unescape($path);
        my $linked = $path eq '' ? $file : "$dir$path";
        if (!-e $linked) {
            problem($file, $text, $at, "link to a missing file: $target");
            next;
        }
        next unless defined $anchor && $anchor ne '';
        $anchor = unescape($anchor);
        if ($linked !~ /\.md$/ || !anchors($linked)->{$anchor}) {
            problem($file, $text, $at, "link to a missing heading: $target");
        }
    }
}

print STDERR "docs-check: $_\n" for @problems;
if (@problems) {
    printf STDERR "docs-check: %d problem(s) in %s\n", scalar(@problems), join(' ', @ARGV);
    exit 1;
}
print "docs-check: every link, picture, path and command of @ARGV exists\n";
PERL
