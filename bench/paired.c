/* Paired timing of two commands: each round runs both (in alternating
 * order), so that both see the same state of a busy machine; prints the
 * median time of each and the median of the per-round ratios first/second.
 * Usage: paired ROUNDS -- CMD1 ARGS... -- CMD2 ARGS...
 * Standard output and error of the commands go to /dev/null; a command that
 * exits non-zero stops the run. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double run(char **argv, posix_spawn_file_actions_t *fa) {
    struct timespec a, b;
    pid_t pid;
    int status;
    clock_gettime(CLOCK_MONOTONIC, &a);
    if (posix_spawn(&pid, argv[0], fa, NULL, argv, environ) != 0) {
        perror(argv[0]);
        exit(2);
    }
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", argv[0]);
        exit(2);
    }
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
}

static int cmp(const void *x, const void *y) {
    const double a = *(const double *)x, b = *(const double *)y;
    return (a > b) - (a < b);
}

static double median(double *v, int n) {
    qsort(v, n, sizeof *v, cmp);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv) {
    if (argc < 6 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: paired ROUNDS -- CMD1... -- CMD2...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    char **first = argv + 3, **second = NULL;
    for (int i = 3; i < argc; ++i)
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            second = argv + i + 1;
        }
    if (second == NULL || rounds < 1) return 2;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    double *t1 = malloc(sizeof(double) * rounds), *t2 = malloc(sizeof(double) * rounds),
           *ratio = malloc(sizeof(double) * rounds);
    for (int i = 0; i < 20; ++i) { run(first, &fa); run(second, &fa); }  /* warm-up */
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            t2[i] = run(second, &fa);
            t1[i] = run(first, &fa);
        } else {
            t1[i] = run(first, &fa);
            t2[i] = run(second, &fa);
        }
        ratio[i] = t1[i] / t2[i];
    }
    printf("%-8s median %.3f ms\n%-8s median %.3f ms\nratio    median %.3f (%d paired rounds)\n", "first",
           median(t1, rounds), "second", median(t2, rounds), median(ratio, rounds), rounds);
    return 0;
}
