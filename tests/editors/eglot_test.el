;;; eglot_test.el --- Emacs with eglot, in batch, against paksmith LSP  -*- lexical-binding: t -*-

;; With the set-up of editors/emacs: opens vehicles.dat of a pack whose bus
;; has "sped=70", waits for the finding through flymake, asks for completion
;; after "sp", for hover on an image and for the definition of a good.  Run
;; as: emacs -Q --batch -l eglot_test.el, with PAKSMITH_BIN, PAKSMITH_SOURCE_DIR
;; and PACK (the pack's folder, holding a .paksmith file) set.

;; Debian's elpa packages (eglot and the newer project and xref it needs).
(require 'package)
(package-initialize)
(load (expand-file-name "editors/emacs/paksmith.el" (getenv "PAKSMITH_SOURCE_DIR")))
(setq paksmith-program (getenv "PAKSMITH_BIN"))

(defvar failures nil)
(defun check (ok what) (unless ok (push what failures)))

(defun wait-for (predicate seconds)
  (let ((deadline (+ (float-time) seconds)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(defun line-of (start)
  (save-excursion
    (goto-char (point-min))
    (re-search-forward (concat "^" (regexp-quote start)))
    (1- (line-number-at-pos))))

(defun goto (line column)
  (goto-char (point-min))
  (forward-line line)
  (forward-char column))

(condition-case err
    (let ((pack (getenv "PACK")))
      (find-file (expand-file-name "vehicles.dat" pack))
      (check (eq major-mode 'paksmith-dat-mode) (format "mode %s" major-mode))
      ;; What M-x eglot does (eglot-ensure waits for the command loop, which batch has not).
      (apply #'eglot (eglot--guess-contact))
      (check (wait-for (lambda () (eglot-current-server)) 20) "eglot did not connect")
      (let ((sped (line-of "sped=")))
        ;; The finding of the planted mistake, at its line and column.
        (check (wait-for (lambda () (flymake-diagnostics)) 20) "no diagnostic arrived")
        (let ((found nil))
          (dolist (d (flymake-diagnostics))
            (save-excursion
              (goto-char (flymake-diagnostic-beg d))
              (when (and (= (1- (line-number-at-pos)) sped) (= (current-column) 0)
                         (string-match-p "did you mean 'speed'" (flymake-diagnostic-text d)))
                (setq found t))))
          (check found (format "no diagnostic at %d:0: %S" sped
                               (mapcar #'flymake-diagnostic-text (flymake-diagnostics)))))
        ;; Completion after "sp".
        (goto sped 0)
        (delete-region (point) (line-end-position))
        (insert "sp")
        (let* ((capf (eglot-completion-at-point))
               (table (and capf (nth 2 capf)))
               (all (and table (all-completions "sp" table))))
          (check (member "speed" all) (format "completions: %S" all))))
      (let ((server (eglot-current-server)))
        ;; Hover on an image reference holds the tile's picture.
        (goto (line-of "emptyimage[s]=bus") 16)
        (let* ((hover (jsonrpc-request server :textDocument/hover (eglot--TextDocumentPositionParams)))
               (text (plist-get (plist-get hover :contents) :value)))
          (check (and text (string-match-p "data:image/png;base64," text)) (format "hover: %S" text)))
        ;; The definition of the wagon's freight is the good in goods.dat.
        (goto (line-of "freight=Coal") 10)
        (let* ((defs (xref-backend-definitions 'eglot (xref-backend-identifier-at-point 'eglot)))
               (file (and defs (xref-location-group (xref-item-location (car defs))))))
          (check (and file (string= (file-truename file) (file-truename (expand-file-name "goods.dat" pack))))
                 (format "definition: %S" file)))))
  (error (push (format "error: %S" err) failures)))

(if failures
    (progn (message "eglot: %s" (mapconcat #'identity failures "\n")) (kill-emacs 1))
  (princ "eglot: 1 passed, 0 failed\n")
  (kill-emacs 0))
