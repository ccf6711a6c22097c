package com.pelmora.web3d
{
	import flash.display.Bitmap;

	/** The animation and the player's settings, shared by the loaders and the player. */
	public class Model
	{
		/** The big pictures are this many times the small ones. */
		public var enlargeScale:int = 2;
		/** Every key frame, numbered as the pictures are. */
		public var keyFrames:Array = new Array();
		public var sequencesCount:int = 0;
		public var hasSubSequence:Boolean = false;
		public var rootSequence:Sequence = null;
		public var currentSequence:Sequence = null;
		/** The strip of branch thumbnails, one per branch in sequence order. */
		public var imageSnapshotThumbnail:Bitmap = null;

		public var hasMusic:Boolean = false;
		/** Relative to the player's own address. */
		public var musicURL:String = "";

		/** Gap in pixels between the frame border and the picture. */
		public var frameBorder:int = 0;
		public var showFrameBorder:Boolean = true;
		/** Milliseconds without user input before the automatic rotation starts; 0 starts it at once. */
		public var autoRotateDelay:int = 0;

		public var zelHome:String = "";
		public var bShowPelmoraMenu:Boolean = false;
		public var showAboutButton:Boolean = false;
		public var navigateText:String = "";
		public var navigateURL:String = "";

		public function Model()
		{
		}

		/** 0 for the root, then the branches numbered from 1 in the order of the branch strip. */
		public function sequenceIndexOf(sequence:Sequence):int
		{
			if (sequence == rootSequence)
				return 0;
			return branchSequences().indexOf(sequence) + 1;
		}

		/** Every branch in the order of the sequence list, which is the order of the branch strip. */
		public function branchSequences():Array
		{
			var result:Array = new Array();
			for each (var keyFrame:KeyFrame in keyFrames)
			{
				var sequence:Sequence = keyFrame.sequence;
				if (sequence != null && !sequence.isRoot && result.indexOf(sequence) < 0)
					result.push(sequence);
			}
			result.sortOn("creationOrder", Array.NUMERIC);
			return result;
		}
	}
}
